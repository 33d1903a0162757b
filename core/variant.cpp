// Variant storage, conversions, convertibility, text forms and the
// five-argument call. Operators, hashing, element access, iteration and
// interpolation are in variant_op.cpp.
//
// Index of this file:
//   [SECTION] Type names
//   [SECTION] Object values
//   [SECTION] Copy and release
//   [SECTION] Constructors
//   [SECTION] Scalar and math conversions
//   [SECTION] Typed-array conversions
//   [SECTION] Text form
//   [SECTION] Convertibility and zero/one tests
//   [SECTION] Calls
//   [SECTION] Construct-string text form
#include "core/variant.h"

#include "core/core_string_names.h"
#include "core/error_macros.h"
#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/real_to_int.h"

#include <initializer_list>

// Text, node paths, containers, pooled arrays, RIDs and the smaller math kinds are built by
// placement new straight into _data._mem, so a type that outgrew the 16 bytes would write past the
// value area. These asserts turn that into a build error. Matrix32, AABB, Matrix3, Transform,
// Image and InputEvent are held through a pointer instead, and so need no size check here.
static_assert(sizeof(String) <= 16, "String fits the value area");
static_assert(sizeof(NodePath) <= 16, "NodePath fits the value area");
static_assert(sizeof(DVector<uint8_t>) <= 16, "pooled arrays fit the value area");
static_assert(sizeof(Array) <= 16 && sizeof(Dictionary) <= 16, "containers fit the value area");
static_assert(sizeof(RID) <= 16 && sizeof(Rect2) <= 16 && sizeof(Plane) <= 16 && sizeof(Quat) <= 16 && sizeof(Color) <= 16, "in-place kinds fit the value area");

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Type names

String Variant::get_type_name(Variant::Type p_type) {
	// These names are also read back: the construct-string parser compares the word in a text such
	// as "[RawArray]" with them, so renaming a kind changes which stored texts still parse. A
	// value outside the listed kinds gives an empty text.
	switch (p_type) {
		case NIL:
			return "Nil";
		case BOOL:
			return "bool";
		case INT:
			return "int";
		case REAL:
			return "float";
		case STRING:
			return "String";
		case VECTOR2:
			return "Vector2";
		case RECT2:
			return "Rect2";
		case VECTOR3:
			return "Vector3";
		case MATRIX32:
			return "Matrix32";
		case PLANE:
			return "Plane";
		case QUAT:
			return "Quat";
		case _AABB:
			return "AABB";
		case MATRIX3:
			return "Matrix3";
		case TRANSFORM:
			return "Transform";
		case COLOR:
			return "Color";
		case IMAGE:
			return "Image";
		case NODE_PATH:
			return "NodePath";
		case _RID:
			return "RID";
		case OBJECT:
			return "Object";
		case INPUT_EVENT:
			return "InputEvent";
		case DICTIONARY:
			return "Dictionary";
		case ARRAY:
			return "Array";
		case RAW_ARRAY:
			return "RawArray";
		case INT_ARRAY:
			return "IntArray";
		case REAL_ARRAY:
			return "RealArray";
		case STRING_ARRAY:
			return "StringArray";
		case VECTOR2_ARRAY:
			return "Vector2Array";
		case VECTOR3_ARRAY:
			return "Vector3Array";
		case COLOR_ARRAY:
			return "ColorArray";
		default:
			return "";
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Object values

// A value made from a raw pointer does not keep its object alive, so the
// pointer is looked up in the instance table before every use, whether or
// not a debugger runs; a value holding a counted reference keeps its
// object alive and is never checked.
Object *Variant::_get_object_checked(bool *r_stray) const {
	if (r_stray) {
		*r_stray = false;
	}
	const ObjData &od = _get_obj();
	// Null is answered before the table lookup and with r_stray still false, so a caller can tell
	// a value that holds no object from one whose object is gone. Both return null.
	if (!od.obj) {
		return nullptr;
	}
	// Only a value without a counted reference pays for the lookup. With a reference the object
	// cannot have been deleted while this value exists.
	if (od.ref.is_null() && !ObjectDB::instance_validate(od.obj)) {
		if (r_stray) {
			*r_stray = true;
		}
		return nullptr;
	}
	return od.obj;
}

// True only for a non-null raw pointer whose object is no longer in the instance table; false for
// null, for a counted reference and for a live object.
bool Variant::_is_stray_object() const {
	bool stray;
	_get_object_checked(&stray);
	return stray;
}

// Tells whether a change made through this value can be seen through another one. An object always
// counts as shared, since a Variant holds only a pointer to it; arrays and dictionaries ask their
// own container; the remaining kinds report false.
bool Variant::is_shared() const {
	switch (type) {
		case OBJECT:
			return true;
		case ARRAY:
			return _as<Array>()->is_shared();
		case DICTIONARY:
			return _as<Dictionary>()->is_shared();
		default:
			return false;
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Copy and release

void Variant::reference(const Variant &p_variant) {
	// Without this check clear() would destroy the very value that is about to be copied.
	if (this == &p_variant) {
		return;
	}
	// clear() goes by the old type to pick the right destructor, so it has to run before type is
	// overwritten. From here on the value area is raw memory, which is why the cases below
	// construct with placement new rather than assign.
	clear();
	type = p_variant.type;
	switch (p_variant.type) {
		case NIL:
			break;
		case BOOL:
			_data._bool = p_variant._data._bool;
			break;
		case INT:
			_data._int = p_variant._data._int;
			break;
		case REAL:
			_data._real = p_variant._data._real;
			break;
		case STRING:
			memnew_placement(_data._mem, String(*p_variant._as<String>()));
			break;
		case VECTOR2:
			memnew_placement(_data._mem, Vector2(*p_variant._as<Vector2>()));
			break;
		case RECT2:
			memnew_placement(_data._mem, Rect2(*p_variant._as<Rect2>()));
			break;
		case VECTOR3:
			memnew_placement(_data._mem, Vector3(*p_variant._as<Vector3>()));
			break;
		case MATRIX32:
			// The kinds kept behind a pointer get a new heap object for each Variant. Copying the
			// pointer alone would make two values own one block, and clear() would delete it
			// twice.
			_data._matrix32 = memnew(Matrix32(*p_variant._data._matrix32));
			break;
		case PLANE:
			memnew_placement(_data._mem, Plane(*p_variant._as<Plane>()));
			break;
		case QUAT:
			memnew_placement(_data._mem, Quat(*p_variant._as<Quat>()));
			break;
		case _AABB:
			_data._aabb = memnew(AABB(*p_variant._data._aabb));
			break;
		case MATRIX3:
			_data._matrix3 = memnew(Matrix3(*p_variant._data._matrix3));
			break;
		case TRANSFORM:
			_data._transform = memnew(Transform(*p_variant._data._transform));
			break;
		case COLOR:
			memnew_placement(_data._mem, Color(*p_variant._as<Color>()));
			break;
		case IMAGE:
			_data._image = memnew(Image(*p_variant._data._image));
			break;
		case NODE_PATH:
			memnew_placement(_data._mem, NodePath(*p_variant._as<NodePath>()));
			break;
		case _RID:
			memnew_placement(_data._mem, RID(*p_variant._as<RID>()));
			break;
		case OBJECT:
			// Copies both the pointer and the reference. A copy of a raw-pointer value therefore
			// has a null reference too, and goes through the same instance lookup as its source.
			memnew_placement(_data._mem, ObjData(p_variant._get_obj()));
			break;
		case INPUT_EVENT:
			_data._input_event = memnew(InputEvent(*p_variant._data._input_event));
			break;
		case DICTIONARY:
			memnew_placement(_data._mem, Dictionary(*p_variant._as<Dictionary>()));
			break;
		case ARRAY:
			memnew_placement(_data._mem, Array(*p_variant._as<Array>()));
			break;
		case RAW_ARRAY:
			memnew_placement(_data._mem, DVector<uint8_t>(*p_variant._as<DVector<uint8_t>>()));
			break;
		case INT_ARRAY:
			memnew_placement(_data._mem, DVector<int>(*p_variant._as<DVector<int>>()));
			break;
		case REAL_ARRAY:
			memnew_placement(_data._mem, DVector<real_t>(*p_variant._as<DVector<real_t>>()));
			break;
		case STRING_ARRAY:
			memnew_placement(_data._mem, DVector<String>(*p_variant._as<DVector<String>>()));
			break;
		case VECTOR2_ARRAY:
			memnew_placement(_data._mem, DVector<Vector2>(*p_variant._as<DVector<Vector2>>()));
			break;
		case VECTOR3_ARRAY:
			memnew_placement(_data._mem, DVector<Vector3>(*p_variant._as<DVector<Vector3>>()));
			break;
		case COLOR_ARRAY:
			memnew_placement(_data._mem, DVector<Color>(*p_variant._as<DVector<Color>>()));
			break;
		default:
			break;
	}
}

// Ends the current value and leaves Nil. It must mirror reference() and the constructors: kinds
// placed in _data._mem get an explicit destructor call, kinds behind a pointer get memdelete.
// Plain numbers and the small math kinds (Vector2, Rect2, Vector3, Plane, Quat, Color) fall to the
// default case, as nothing is released for them. A new kind that owns memory needs a case here.
void Variant::clear() {
	switch (type) {
		case STRING:
			_as<String>()->~String();
			break;
		case MATRIX32:
			memdelete(_data._matrix32);
			break;
		case _AABB:
			memdelete(_data._aabb);
			break;
		case MATRIX3:
			memdelete(_data._matrix3);
			break;
		case TRANSFORM:
			memdelete(_data._transform);
			break;
		case IMAGE:
			memdelete(_data._image);
			break;
		case NODE_PATH:
			_as<NodePath>()->~NodePath();
			break;
		case OBJECT: {
			// obj first: releasing the reference may delete the object.
			ObjData &od = _get_obj();
			od.obj = nullptr;
			od.ref.unref();
			od.~ObjData();
		} break;
		case _RID:
			_as<RID>()->~RID();
			break;
		case INPUT_EVENT:
			memdelete(_data._input_event);
			break;
		case DICTIONARY:
			_as<Dictionary>()->~Dictionary();
			break;
		case ARRAY:
			_as<Array>()->~Array();
			break;
		case RAW_ARRAY:
			_as<DVector<uint8_t>>()->~DVector<uint8_t>();
			break;
		case INT_ARRAY:
			_as<DVector<int>>()->~DVector<int>();
			break;
		case REAL_ARRAY:
			_as<DVector<real_t>>()->~DVector<real_t>();
			break;
		case STRING_ARRAY:
			_as<DVector<String>>()->~DVector<String>();
			break;
		case VECTOR2_ARRAY:
			_as<DVector<Vector2>>()->~DVector<Vector2>();
			break;
		case VECTOR3_ARRAY:
			_as<DVector<Vector3>>()->~DVector<Vector3>();
			break;
		case COLOR_ARRAY:
			_as<DVector<Color>>()->~DVector<Color>();
			break;
		default:
			break;
	}
	// Set last, since the switch above depends on it. With type at NIL a second clear() does
	// nothing, even though the bytes of the old value are still in _data.
	type = NIL;
}

void Variant::static_assign(const Variant &p_variant) {
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Constructors

Variant::Variant(bool p_bool) {
	type = BOOL;
	_data._bool = p_bool;
}

Variant::Variant(signed int p_int) {
	type = INT;
	_data._int = p_int;
}

Variant::Variant(unsigned int p_int) {
	type = INT;
	// The integer kind holds 32 signed bits, so the upper half of the unsigned range is stored as
	// negative numbers: 4294967295 becomes -1. The unsigned int conversion turns it back into
	// 4294967295.
	_data._int = (int32_t)p_int;
}

Variant::Variant(long p_int) {
	type = INT;
	// Keeps the low 32 bits whatever the width of long is on the platform, without clamping:
	// 4294967301, which is 2^32 + 5, is stored as 5. The unsigned long and the two long long
	// constructors cut in the same way.
	_data._int = (int32_t)(uint32_t)(unsigned long)p_int;
}

Variant::Variant(unsigned long p_int) {
	type = INT;
	_data._int = (int32_t)(uint32_t)p_int;
}

Variant::Variant(long long p_int) {
	type = INT;
	_data._int = (int32_t)(uint32_t)(unsigned long long)p_int;
}

Variant::Variant(unsigned long long p_int) {
	type = INT;
	_data._int = (int32_t)(uint32_t)p_int;
}

Variant::Variant(signed short p_short) {
	type = INT;
	_data._int = p_short;
}

Variant::Variant(unsigned short p_short) {
	type = INT;
	_data._int = p_short;
}

Variant::Variant(signed char p_char) {
	type = INT;
	_data._int = p_char;
}

Variant::Variant(unsigned char p_char) {
	type = INT;
	_data._int = p_char;
}

Variant::Variant(float p_float) {
	type = REAL;
	_data._real = p_float;
}

Variant::Variant(double p_double) {
	type = REAL;
	_data._real = p_double;
}

Variant::Variant(const StringName &p_string) {
	type = STRING;
	// There is no separate kind for StringName: the name is stored as its text, and the type
	// reported afterwards is STRING.
	memnew_placement(_data._mem, String(p_string.operator String()));
}

Variant::Variant(const String &p_string) {
	type = STRING;
	memnew_placement(_data._mem, String(p_string));
}

Variant::Variant(String &&p_string) {
	type = STRING;
	memnew_placement(_data._mem, String(std::move(p_string)));
}

Variant::Variant(const char *const p_cstring) {
	type = STRING;
	memnew_placement(_data._mem, String(p_cstring));
}

Variant::Variant(const wchar_t *p_wstring) {
	type = STRING;
	memnew_placement(_data._mem, String(p_wstring));
}

Variant::Variant(const Vector3 &p_vector3) {
	type = VECTOR3;
	memnew_placement(_data._mem, Vector3(p_vector3));
}

Variant::Variant(const Vector2 &p_vector2) {
	type = VECTOR2;
	memnew_placement(_data._mem, Vector2(p_vector2));
}

Variant::Variant(const Rect2 &p_rect2) {
	type = RECT2;
	memnew_placement(_data._mem, Rect2(p_rect2));
}

Variant::Variant(const Plane &p_plane) {
	type = PLANE;
	memnew_placement(_data._mem, Plane(p_plane));
}

Variant::Variant(const AABB &p_aabb) {
	type = _AABB;
	_data._aabb = memnew(AABB(p_aabb));
}

Variant::Variant(const Matrix3 &p_matrix) {
	type = MATRIX3;
	_data._matrix3 = memnew(Matrix3(p_matrix));
}

Variant::Variant(const Quat &p_quat) {
	type = QUAT;
	memnew_placement(_data._mem, Quat(p_quat));
}

Variant::Variant(const Transform &p_transform) {
	type = TRANSFORM;
	_data._transform = memnew(Transform(p_transform));
}

Variant::Variant(const Matrix32 &p_transform) {
	type = MATRIX32;
	_data._matrix32 = memnew(Matrix32(p_transform));
}

Variant::Variant(const Color &p_color) {
	type = COLOR;
	memnew_placement(_data._mem, Color(p_color));
}

Variant::Variant(const Image &p_image) {
	type = IMAGE;
	_data._image = memnew(Image(p_image));
}

Variant::Variant(const NodePath &p_node_path) {
	type = NODE_PATH;
	memnew_placement(_data._mem, NodePath(p_node_path));
}

Variant::Variant(const InputEvent &p_input_event) {
	type = INPUT_EVENT;
	_data._input_event = memnew(InputEvent(p_input_event));
}

Variant::Variant(const RefPtr &p_resource) {
	type = OBJECT;
	// Both members are filled: ref keeps the object alive, obj is the pointer that calls and tests
	// read. A null reference gives an OBJECT value whose obj is null, not a Nil value.
	ObjData *od = memnew_placement(_data._mem, ObjData);
	od->ref = p_resource;
	od->obj = p_resource.get_object();
}

Variant::Variant(RefPtr &&p_resource) {
	type = OBJECT;
	ObjData *od = memnew_placement(_data._mem, ObjData);
	// The pointer is read before the reference is moved out, because afterwards p_resource may no
	// longer name the object. Swapping these two lines could store a null obj beside a valid ref.
	od->obj = p_resource.get_object();
	od->ref = static_cast<RefPtr &&>(p_resource);
}

Variant::Variant(const RID &p_rid) {
	type = _RID;
	memnew_placement(_data._mem, RID(p_rid));
}

Variant::Variant(const Object *p_object) {
	type = OBJECT;
	ObjData *od = memnew_placement(_data._mem, ObjData);
	// ref stays null here, which marks the value as not owning its object; _get_object_checked()
	// then validates the pointer at each use. The const is dropped because a Variant has only one
	// form of object value.
	od->obj = const_cast<Object *>(p_object);
}

Variant::Variant(const Dictionary &p_dictionary) {
	type = DICTIONARY;
	memnew_placement(_data._mem, Dictionary(p_dictionary));
}

Variant::Variant(const Array &p_array) {
	type = ARRAY;
	memnew_placement(_data._mem, Array(p_array));
}

// Fills a new Array with every element of a list, each made a Variant.
template <class C>
static void _fill_array(Array *r_array, const C &p_from) {
	// The array is sized once and then filled by index, so it does not grow step by step. It
	// serves the element types that have no typed-array kind of their own, Plane, RID and Variant,
	// and works for both Vector and DVector because it needs only size() and indexing.
	const int n = p_from.size();
	r_array->resize(n);
	for (int i = 0; i < n; i++) {
		r_array->set(i, Variant(p_from[i]));
	}
}

Variant::Variant(const DVector<Plane> &p_array) {
	type = ARRAY;
	// memnew_placement returns the Array just built in the value area, so it is filled where it
	// lies and no temporary is copied in.
	_fill_array(memnew_placement(_data._mem, Array(false)), p_array);
}

Variant::Variant(const Vector<Plane> &p_array) {
	type = ARRAY;
	_fill_array(memnew_placement(_data._mem, Array(false)), p_array);
}

Variant::Variant(const Vector<RID> &p_array) {
	type = ARRAY;
	_fill_array(memnew_placement(_data._mem, Array(false)), p_array);
}

Variant::Variant(const Vector<Variant> &p_array) {
	type = ARRAY;
	_fill_array(memnew_placement(_data._mem, Array(false)), p_array);
}

Variant::Variant(const DVector<uint8_t> &p_raw_array) {
	type = RAW_ARRAY;
	memnew_placement(_data._mem, DVector<uint8_t>(p_raw_array));
}

Variant::Variant(const DVector<int> &p_int_array) {
	type = INT_ARRAY;
	memnew_placement(_data._mem, DVector<int>(p_int_array));
}

Variant::Variant(const DVector<real_t> &p_real_array) {
	type = REAL_ARRAY;
	memnew_placement(_data._mem, DVector<real_t>(p_real_array));
}

Variant::Variant(const DVector<String> &p_string_array) {
	type = STRING_ARRAY;
	memnew_placement(_data._mem, DVector<String>(p_string_array));
}

Variant::Variant(const DVector<Vector3> &p_vector3_array) {
	type = VECTOR3_ARRAY;
	memnew_placement(_data._mem, DVector<Vector3>(p_vector3_array));
}

Variant::Variant(const DVector<Face3> &p_face_array) {
	type = VECTOR3_ARRAY;
	// Faces have no array kind, so they are stored as a flat vertex array, three entries to a
	// face. The DVector<Face3> conversion reads the same layout back.
	DVector<Vector3> *vertices = memnew_placement(_data._mem, DVector<Vector3>);
	const int faces = p_face_array.size();
	if (faces == 0) {
		return;
	}
	vertices->resize(faces * 3);
	DVector<Face3>::Read r = p_face_array.read();
	DVector<Vector3>::Write w = vertices->write();
	for (int i = 0; i < faces; i++) {
		for (int j = 0; j < 3; j++) {
			// Vertex j of face i goes to i * 3 + j: for face 1, vertex 2 that is index 5. The
			// resize to faces * 3 above covers the last one.
			w[i * 3 + j] = r[i].vertices[j];
		}
	}
}

Variant::Variant(const DVector<Vector2> &p_vector2_array) {
	type = VECTOR2_ARRAY;
	memnew_placement(_data._mem, DVector<Vector2>(p_vector2_array));
}

Variant::Variant(const DVector<Color> &p_color_array) {
	type = COLOR_ARRAY;
	memnew_placement(_data._mem, DVector<Color>(p_color_array));
}

// A typed array from a Vector<T>: a new pooled block holding a copy.
template <class T>
static DVector<T> _dvector_from_vector(const Vector<T> &p_from) {
	DVector<T> to;
	const int n = p_from.size();
	// An empty source skips the resize and the write access altogether and returns the default,
	// block-less-looking array of size 0.
	if (n) {
		to.resize(n);
		typename DVector<T>::Write w = to.write();
		for (int i = 0; i < n; i++) {
			w[i] = p_from[i];
		}
	}
	return to;
}

Variant::Variant(const Vector<uint8_t> &p_array) {
	// The next line assigns to this object, and an assignment works on a value that is already
	// valid. Releasing the old content goes by type, so with type unset it could run a destructor
	// over uninitialised bytes. The other constructors written this way set NIL for the same
	// reason.
	type = NIL;
	*this = _dvector_from_vector(p_array);
}

Variant::Variant(const Vector<int> &p_array) {
	type = NIL;
	*this = _dvector_from_vector(p_array);
}

Variant::Variant(const Vector<real_t> &p_array) {
	type = NIL;
	*this = _dvector_from_vector(p_array);
}

// A string array from a Vector<String>, its block made in place. The rvalue
// form (a split's pieces) moves each text into the new block when the
// vector alone holds its own, so no share count moves; a block another
// vector shares is copied, as the const form copies.
static void _string_array_from_vector(DVector<String> *r_to, const Vector<String> &p_from, bool p_move) {
	const int n = p_from.size();
	// An empty vector or a failed resize leaves r_to as it is; the caller has already set the type
	// and built the array, so the Variant stays valid in both cases.
	if (!n || r_to->resize(n) != OK) {
		return;
	}
	DVector<String>::Write w = r_to->write();
	String *const to = w.ptr();
	if (!to) {
		return;
	}
	const String *const from = p_from.ptr();
	if (p_move) {
		// The const is cast away to move out of the elements, which is correct only while no other
		// vector shares the block. The rvalue constructor passes p_move true under just that
		// condition. Each text moved from stays behind as an empty String.
		String *const own = const_cast<String *>(from);
		for (int i = 0; i < n; i++) {
			to[i] = std::move(own[i]);
		}
	} else {
		for (int i = 0; i < n; i++) {
			to[i] = from[i];
		}
	}
}

Variant::Variant(const Vector<String> &p_array) {
	type = STRING_ARRAY;
	_string_array_from_vector(memnew_placement(_data._mem, DVector<String>), p_array, false);
}

Variant::Variant(Vector<String> &&p_array) {
	type = STRING_ARRAY;
	// Only the texts are moved, not the vector: p_array keeps its element count and is left
	// holding empty strings. If its block is shared, the last argument is false and the texts are
	// copied, so the other holder sees no change.
	_string_array_from_vector(memnew_placement(_data._mem, DVector<String>), p_array, !p_array.is_shared());
}

Variant::Variant(const Vector<Vector3> &p_array) {
	type = NIL;
	*this = _dvector_from_vector(p_array);
}

Variant::Variant(const Vector<Vector2> &p_array) {
	type = NIL;
	*this = _dvector_from_vector(p_array);
}

Variant::Variant(const Vector<Color> &p_array) {
	type = NIL;
	*this = _dvector_from_vector(p_array);
}

Variant::Variant(const IP_Address &p_address) {
	type = STRING;
	// An address has no kind of its own and is kept as text. The IP_Address conversion further
	// down builds the address again from that text.
	memnew_placement(_data._mem, String(p_address));
}

Vector<Variant> varray() {
	return Vector<Variant>();
}

// The number of elements is fixed by the overload chosen, so a Nil argument is kept as an element.
// This differs from the five-argument call(), which takes the first Nil as the end of its
// arguments.
Vector<Variant> varray(const Variant &p_arg1) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	v.push_back(p_arg3);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	v.push_back(p_arg3);
	v.push_back(p_arg4);
	return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	v.push_back(p_arg3);
	v.push_back(p_arg4);
	v.push_back(p_arg5);
	return v;
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Scalar and math conversions
//
// None fails: a kind that does not convert gives the target's neutral value.
// Reals go to integers through the one saturating rule of real_to_int.h.

Variant::operator signed int() const {
	switch (type) {
		case NIL:
			return 0;
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return _data._int;
		case REAL:
			// A real is saturated here, not wrapped, so a value beyond the int range gives the
			// nearest limit. The unsigned int conversion treats reals differently.
			return real_to_int32(_data._real);
		case STRING:
			return _as<String>()->to_int();
		default:
			return 0;
	}
}

// Text passes through String::to_int(), which returns int, so a string yields at most a 32-bit
// value here even though the result type is wider. Reals get the full 64-bit range.
Variant::operator long long() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return _data._int;
		case REAL:
			return real_to_int64(_data._real);
		case STRING:
			return _as<String>()->to_int();
		default:
			return 0;
	}
}

Variant::operator unsigned long long() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			// Widening goes through signed long long first, so the sign is extended: a stored -1
			// gives 18446744073709551615, not 4294967295.
			return (unsigned long long)(long long)_data._int;
		case REAL:
			return real_to_uint64(_data._real);
		case STRING:
			return (unsigned long long)(long long)_as<String>()->to_int();
		default:
			return 0;
	}
}

Variant::operator long() const {
	return (long)operator long long();
}

Variant::operator unsigned long() const {
	return (unsigned long)operator unsigned long long();
}

Variant::operator unsigned int() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return (uint32_t)_data._int;
		case REAL:
			// The real becomes a signed 64-bit integer first and then loses its upper half. So
			// 3000000000.0 arrives intact, and -1.0 gives 4294967295, the same result as the
			// integer -1. Converting through a 32-bit integer would cap the first at 2147483647.
			return (uint32_t)(uint64_t)real_to_int64(_data._real);
		case STRING:
			return (uint32_t)_as<String>()->to_int();
		default:
			return 0;
	}
}

Variant::operator signed short() const {
	// The narrow conversions build on the unsigned int one and keep the low bits without clamping.
	// 70000 gives 4464, which is 70000 - 65536, and 40000 gives -25536.
	return (signed short)(uint16_t)(uint32_t)operator unsigned int();
}

Variant::operator unsigned short() const {
	return (unsigned short)operator unsigned int();
}

Variant::operator signed char() const {
	// Keeps the low 8 bits and reads them as signed, so 200 gives -56; the unsigned char
	// conversion below gives 200 for the same value.
	return (signed char)(uint8_t)operator unsigned int();
}

Variant::operator unsigned char() const {
	return (unsigned char)operator unsigned int();
}

Variant::operator wchar_t() const {
	return (wchar_t)operator unsigned int();
}

Variant::operator float() const {
	return (float)operator double();
}

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1.0 : 0.0;
		case INT:
			return (double)_data._int;
		case REAL:
			return _data._real;
		case STRING:
			return _as<String>()->to_double();
		default:
			return 0;
	}
}

Variant::operator StringName() const {
	if (type == NODE_PATH) {
		const NodePath &np = *_as<NodePath>();
		// A path made of one bare name, with no subname and no property, is that name, so it is
		// returned directly without building a text and looking the name up again. Any other path
		// is turned into a name from its whole text.
		if (np.get_name_count() == 1 && np.get_subname_count() == 0 && np.get_property() == StringName()) {
			return np.get_name(0);
		}
	}
	return StringName(operator String());
}

Variant::operator Vector2() const {
	if (type == VECTOR2) {
		return *_as<Vector2>();
	} else if (type == VECTOR3) {
		// Drops z. can_convert() does not list this pair, nor Transform to Quat below: the
		// conversion operators accept more than the tables admit, so a false answer there does not
		// mean the operator gives a neutral value.
		return Vector2(_as<Vector3>()->x, _as<Vector3>()->y);
	}
	return Vector2();
}

Variant::operator Rect2() const {
	if (type == RECT2) {
		return *_as<Rect2>();
	}
	return Rect2();
}

Variant::operator Vector3() const {
	if (type == VECTOR3) {
		return *_as<Vector3>();
	}
	return Vector3();
}

Variant::operator Plane() const {
	if (type == PLANE) {
		return *_as<Plane>();
	}
	return Plane();
}

Variant::operator AABB() const {
	if (type == _AABB) {
		return *_data._aabb;
	}
	return AABB();
}

Variant::operator Matrix3() const {
	if (type == MATRIX3) {
		return *_data._matrix3;
	} else if (type == QUAT) {
		return Matrix3(*_as<Quat>());
	} else if (type == TRANSFORM) {
		return _data._transform->basis;
	}
	return Matrix3();
}

Variant::operator Quat() const {
	if (type == MATRIX3) {
		return *_data._matrix3;
	} else if (type == QUAT) {
		return *_as<Quat>();
	} else if (type == TRANSFORM) {
		// Uses the rotation part only; the origin is lost. Both this branch and the MATRIX3 one
		// rely on the implicit conversion from Matrix3 to Quat.
		return _data._transform->basis;
	}
	return Quat();
}

Variant::operator Transform() const {
	if (type == TRANSFORM) {
		return *_data._transform;
	} else if (type == MATRIX3) {
		// A bare rotation becomes a transform with a zero origin; a quaternion is first turned
		// into a matrix and then treated alike.
		return Transform(*_data._matrix3, Vector3());
	} else if (type == QUAT) {
		return Transform(Matrix3(*_as<Quat>()), Vector3());
	}
	return Transform();
}

Variant::operator Matrix32() const {
	if (type == MATRIX32) {
		return *_data._matrix32;
	} else if (type == TRANSFORM) {
		const Transform &t = *_data._transform;
		Matrix32 m;
		// Matrix32 is indexed by column and the basis by row, so the indices swap: cols[0][1]
		// comes from rows[1][0]. Copying with equal indices would transpose the matrix and reverse
		// its rotation. The z row, the z column and origin.z are dropped.
		m.cols[0][0] = t.basis.rows[0][0];
		m.cols[0][1] = t.basis.rows[1][0];
		m.cols[1][0] = t.basis.rows[0][1];
		m.cols[1][1] = t.basis.rows[1][1];
		m.cols[2][0] = t.origin.x;
		m.cols[2][1] = t.origin.y;
		return m;
	}
	return Matrix32();
}

Variant::operator Color() const {
	if (type == COLOR) {
		return *_as<Color>();
	} else if (type == STRING) {
		return Color::html(operator String());
	} else if (type == INT) {
		// The integer is taken as a bit pattern, not as a quantity. The cast matters because a
		// packed colour with its top bit set is stored as a negative int.
		return Color::hex((uint32_t)_data._int);
	}
	return Color();
}

Variant::operator Image() const {
	if (type == IMAGE) {
		return *_data._image;
	}
	return Image();
}

Variant::operator NodePath() const {
	if (type == NODE_PATH) {
		return *_as<NodePath>();
	} else if (type == STRING) {
		return NodePath(operator String());
	}
	return NodePath();
}

Variant::operator RefPtr() const {
	if (type == OBJECT) {
		// A value made from a raw pointer has no reference to give, so the result is a null RefPtr
		// even though the value does hold an object.
		return _get_obj().ref;
	}
	return RefPtr();
}

Variant::operator RID() const {
	if (type == _RID) {
		return *_as<RID>();
	} else if (type == OBJECT && !_get_obj().ref.is_null()) {
		return _get_obj().ref.get_rid();
	} else if (type == OBJECT) {
		Object *obj = _get_object_checked();
		if (!obj) {
			return RID();
		}
		Variant::CallError ce;
		// For a raw pointer the object is asked by calling its get_rid method by name. A failed
		// call or a result of another kind gives an empty RID. On success ret is of kind _RID, so
		// converting it on return ends in the first branch of this same operator and does not
		// recurse further.
		Variant ret = obj->call(CoreStringNames::get_singleton()->get_rid, nullptr, 0, ce);
		if (ce.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::_RID) {
			return ret;
		}
		return RID();
	}
	return RID();
}

Variant::operator InputEvent() const {
	if (type == INPUT_EVENT) {
		return *_data._input_event;
	}
	return InputEvent();
}

Variant::operator Dictionary() const {
	if (type == DICTIONARY) {
		return *_as<Dictionary>();
	}
	return Dictionary(false);
}

Variant::operator IP_Address() const {
	if (type == REAL_ARRAY || type == INT_ARRAY || type == RAW_ARRAY) {
		DVector<int> addr = operator DVector<int>();
		// Four numbers are taken as the four parts of an address, each cut to its low 8 bits, so
		// 300 would give 44. An array of any other length goes on to the last line, where its text
		// form is handed to IP_Address. A generic Array is not tested here and takes the text
		// route as well.
		if (addr.size() == 4) {
			return IP_Address((uint8_t)addr[0], (uint8_t)addr[1], (uint8_t)addr[2], (uint8_t)addr[3]);
		}
	}
	return IP_Address(operator String());
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Typed-array conversions
//
// The own kind is shared (Array by its copy rule, the pooled arrays by one
// more reference). Every other source gives a new container of the same
// element count: each element is wrapped in a Variant of its own kind and
// converted with the scalar conversions above, so elements without a
// meaningful conversion become the target's zero value, never dropped.

template <class T, class S>
static DVector<T> _convert_array(const DVector<S> &p_array) {
	DVector<T> da;
	const int n = p_array.size();
	if (n == 0) {
		return da;
	}
	da.resize(n);
	typename DVector<S>::Read r = p_array.read();
	typename DVector<T>::Write w = da.write();
	for (int i = 0; i < n; i++) {
		// The conversion operator is called by name, so that T alone decides which of the many
		// conversions runs and nothing is left to implicit choice. For a DVector<int> made from
		// strings, each element becomes a STRING Variant and then goes through operator int.
		w[i] = Variant(r[i]).operator T();
	}
	return da;
}

// Like _convert_array, but the elements already are Variants, so each is converted from its own
// kind and one array may mix them: [1, "2", true] converts to the integers 1, 2 and 1.
template <class T>
static DVector<T> _convert_array_from_array(const Array &p_array) {
	DVector<T> da;
	const int n = p_array.size();
	if (n == 0) {
		return da;
	}
	da.resize(n);
	typename DVector<T>::Write w = da.write();
	for (int i = 0; i < n; i++) {
		w[i] = p_array.get(i).operator T();
	}
	return da;
}

// The one step from a typed array to a generic one. The result is a new container, so later
// changes to it do not reach the typed array it was made from.
template <class SA>
static Array _convert_to_array(const SA &p_array) {
	Array a(false);
	const int n = p_array.size();
	a.resize(n);
	if (n == 0) {
		return a;
	}
	typename SA::Read r = p_array.read();
	for (int i = 0; i < n; i++) {
		a.set(i, Variant(r[i]));
	}
	return a;
}

// Reached when the source is not of the target's own kind, as the operators below answer that case
// first. Each case asks p_variant for the array type of its actual kind, which those operators
// return at once, so the two do not call each other without end. A value that is not an array
// gives an empty result.
template <class T>
static DVector<T> _convert_array_from_variant(const Variant &p_variant) {
	switch (p_variant.get_type()) {
		case Variant::ARRAY:
			return _convert_array_from_array<T>(p_variant.operator Array());
		case Variant::RAW_ARRAY:
			return _convert_array<T, uint8_t>(p_variant.operator DVector<uint8_t>());
		case Variant::INT_ARRAY:
			return _convert_array<T, int>(p_variant.operator DVector<int>());
		case Variant::REAL_ARRAY:
			return _convert_array<T, real_t>(p_variant.operator DVector<real_t>());
		case Variant::STRING_ARRAY:
			return _convert_array<T, String>(p_variant.operator DVector<String>());
		case Variant::VECTOR2_ARRAY:
			return _convert_array<T, Vector2>(p_variant.operator DVector<Vector2>());
		case Variant::VECTOR3_ARRAY:
			return _convert_array<T, Vector3>(p_variant.operator DVector<Vector3>());
		case Variant::COLOR_ARRAY:
			return _convert_array<T, Color>(p_variant.operator DVector<Color>());
		default:
			return DVector<T>();
	}
}

Variant::operator Array() const {
	switch (type) {
		case ARRAY:
			return *_as<Array>();
		case RAW_ARRAY:
			return _convert_to_array(*_as<DVector<uint8_t>>());
		case INT_ARRAY:
			return _convert_to_array(*_as<DVector<int>>());
		case REAL_ARRAY:
			return _convert_to_array(*_as<DVector<real_t>>());
		case STRING_ARRAY:
			return _convert_to_array(*_as<DVector<String>>());
		case VECTOR2_ARRAY:
			return _convert_to_array(*_as<DVector<Vector2>>());
		case VECTOR3_ARRAY:
			return _convert_to_array(*_as<DVector<Vector3>>());
		case COLOR_ARRAY:
			return _convert_to_array(*_as<DVector<Color>>());
		default:
			return Array(false);
	}
}

Variant::operator DVector<uint8_t>() const {
	if (type == RAW_ARRAY) {
		return *_as<DVector<uint8_t>>();
	}
	return _convert_array_from_variant<uint8_t>(*this);
}

Variant::operator DVector<int>() const {
	if (type == INT_ARRAY) {
		return *_as<DVector<int>>();
	}
	return _convert_array_from_variant<int>(*this);
}

Variant::operator DVector<real_t>() const {
	if (type == REAL_ARRAY) {
		return *_as<DVector<real_t>>();
	}
	return _convert_array_from_variant<real_t>(*this);
}

Variant::operator DVector<String>() const {
	if (type == STRING_ARRAY) {
		return *_as<DVector<String>>();
	}
	return _convert_array_from_variant<String>(*this);
}

Variant::operator DVector<Vector3>() const {
	if (type == VECTOR3_ARRAY) {
		return *_as<DVector<Vector3>>();
	}
	return _convert_array_from_variant<Vector3>(*this);
}

Variant::operator DVector<Vector2>() const {
	if (type == VECTOR2_ARRAY) {
		return *_as<DVector<Vector2>>();
	}
	return _convert_array_from_variant<Vector2>(*this);
}

Variant::operator DVector<Color>() const {
	if (type == COLOR_ARRAY) {
		return *_as<DVector<Color>>();
	}
	return _convert_array_from_variant<Color>(*this);
}

Variant::operator DVector<Face3>() const {
	const DVector<Vector3> vertices = operator DVector<Vector3>();
	DVector<Face3> faces;
	// Leftover vertices that do not fill a triangle are ignored: 7 vertices make 2 faces, and
	// fewer than 3 make none.
	const int count = vertices.size() / 3;
	if (count == 0) {
		return faces;
	}
	faces.resize(count);
	DVector<Vector3>::Read r = vertices.read();
	DVector<Face3>::Write w = faces.write();
	for (int i = 0; i < count; i++) {
		w[i] = Face3(r[i * 3], r[i * 3 + 1], r[i * 3 + 2]);
	}
	return faces;
}

// A Plane element gives its plane, anything else the all-zero plane.
static Plane _plane_or_zero(const Variant &p_v) {
	if (p_v.get_type() == Variant::PLANE) {
		return p_v;
	}
	return Plane(Vector3(0, 0, 0), 0);
}

Variant::operator DVector<Plane>() const {
	// Planes have no typed array, so every source goes through Array first. Elements of other
	// kinds are kept as zero planes, so positions in the result match positions in the source.
	Array va = operator Array();
	DVector<Plane> planes;
	const int n = va.size();
	if (n == 0) {
		return planes;
	}
	planes.resize(n);
	DVector<Plane>::Write w = planes.write();
	for (int i = 0; i < n; i++) {
		w[i] = _plane_or_zero(va.get(i));
	}
	return planes;
}

Variant::operator Vector<Plane>() const {
	Array va = operator Array();
	Vector<Plane> planes;
	const int n = va.size();
	planes.resize(n);
	for (int i = 0; i < n; i++) {
		planes[i] = _plane_or_zero(va.get(i));
	}
	return planes;
}

Variant::operator Vector<Variant>() const {
	Array from = operator Array();
	Vector<Variant> to;
	const int n = from.size();
	to.resize(n);
	for (int i = 0; i < n; i++) {
		to[i] = from.get(i);
	}
	return to;
}

Variant::operator Vector<RID>() const {
	Array va = operator Array();
	Vector<RID> rids;
	const int n = va.size();
	rids.resize(n);
	for (int i = 0; i < n; i++) {
		// Each element goes through the RID conversion, so an array of objects yields the RIDs of
		// those objects, and elements without one yield an empty RID at their position.
		rids[i] = va.get(i);
	}
	return rids;
}

// The last step for the Vector conversions: the matching DVector conversion runs first and its
// result is copied here. The read access is taken only for a non-empty source and is held for the
// whole loop.
template <class T>
static Vector<T> _vector_from_dvector(const DVector<T> &p_from) {
	Vector<T> to;
	const int n = p_from.size();
	if (n == 0) {
		return to;
	}
	to.resize(n);
	typename DVector<T>::Read r = p_from.read();
	for (int i = 0; i < n; i++) {
		to[i] = r[i];
	}
	return to;
}

Variant::operator Vector<uint8_t>() const {
	return _vector_from_dvector(operator DVector<uint8_t>());
}

Variant::operator Vector<int>() const {
	return _vector_from_dvector(operator DVector<int>());
}

Variant::operator Vector<real_t>() const {
	return _vector_from_dvector(operator DVector<real_t>());
}

Variant::operator Vector<String>() const {
	return _vector_from_dvector(operator DVector<String>());
}

Variant::operator Vector<Vector3>() const {
	return _vector_from_dvector(operator DVector<Vector3>());
}

Variant::operator Vector<Vector2>() const {
	return _vector_from_dvector(operator DVector<Vector2>());
}

Variant::operator Vector<Color>() const {
	return _vector_from_dvector(operator DVector<Color>());
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Text form

struct _VariantStrPair {
	String key;
	String value;
	// Entries are ordered by the text of their keys alone. Both text forms sort with this before
	// joining, so the result does not depend on the order in which the dictionary lists its keys.
	bool operator<(const _VariantStrPair &p) const { return key < p.key; }
};

// Joins with ", " and adds no brackets, so an empty array gives an empty text. The element's text
// comes from a function argument because each kind needs its own conversion.
template <class T>
static String _join_dvector(const DVector<T> &p_arr, String (*p_text)(const T &)) {
	String str;
	const int n = p_arr.size();
	if (n == 0) {
		return str;
	}
	typename DVector<T>::Read r = p_arr.read();
	for (int i = 0; i < n; i++) {
		if (i > 0) {
			str += ", ";
		}
		str += p_text(r[i]);
	}
	return str;
}

static String _text_int(const int &p_v) {
	return itos(p_v);
}

static String _text_real(const real_t &p_v) {
	return rtos(p_v);
}

static String _text_string(const String &p_v) {
	return p_v;
}

static String _text_vector3(const Vector3 &p_v) {
	return String(p_v);
}

Variant::operator String() const {
	// A string, the commonest case (every String argument of a bound
	// method), without the text forms' dispatch.
	if (type == STRING) {
		return *_as<String>();
	}
	return _stringify(0);
}

// The form meant for reading, which cannot be parsed back: strings appear without quotes,
// containers without brackets, and Nil as nothing, so an array of Nil and 1 reads ", 1". Code that
// has to restore the value uses get_construct_string(). p_depth counts the containers around this
// value and starts at 0.
String Variant::_stringify(int p_depth) const {
	switch (type) {
		case NIL:
			return "";
		case BOOL:
			return _data._bool ? "True" : "False";
		case INT:
			// The text String::num gives every 32-bit int, without a
			// floating-point format.
			return String::num_int64(_data._int);
		case REAL:
			return String::num(_data._real);
		case STRING:
			return *_as<String>();
		case VECTOR2: {
			const Vector2 &v = *_as<Vector2>();
			return String::num(v.x) + "," + String::num(v.y);
		}
		case RECT2: {
			const Rect2 &r = *_as<Rect2>();
			return String::num(r.pos.x) + "," + String::num(r.pos.y) + "," + String::num(r.size.x) + "," + String::num(r.size.y);
		}
		case MATRIX32:
			return String(*_data._matrix32);
		case VECTOR3:
			return String(*_as<Vector3>());
		case PLANE:
			return String(*_as<Plane>());
		case _AABB:
			return String(*_data._aabb);
		case QUAT:
			return String(*_as<Quat>());
		case MATRIX3:
			return String(*_data._matrix3);
		case TRANSFORM:
			return String(*_data._transform);
		case NODE_PATH:
			return String(*_as<NodePath>());
		case INPUT_EVENT:
			return String(*_data._input_event);
		case COLOR: {
			const Color &c = *_as<Color>();
			return String::num(c.r) + "," + String::num(c.g) + "," + String::num(c.b) + "," + String::num(c.a);
		}
		case DICTIONARY: {
			// A dictionary or array may contain itself, directly or through others. The depth
			// limit ends such a walk, which would otherwise run until the stack is used up; the
			// array case has the same guard.
			if (p_depth >= MAX_RECURSION_DEPTH) {
				return "{...}";
			}
			const Dictionary &d = *_as<Dictionary>();
			List<Variant> keys;
			d.get_key_list(&keys);
			Vector<_VariantStrPair> pairs;
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				_VariantStrPair sp;
				sp.key = E->get()._stringify(p_depth + 1);
				const Variant *v = d.getptr(E->get());
				// The value is looked up again by its key, since the key list carries no values.
				// If the lookup finds nothing the entry stays, with an empty value text.
				sp.value = v ? v->_stringify(p_depth + 1) : String();
				pairs.push_back(sp);
			}
			pairs.sort();
			String str;
			for (int i = 0; i < pairs.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				str += "(" + pairs[i].key + ":" + pairs[i].value + ")";
			}
			return str;
		}
		case ARRAY: {
			if (p_depth >= MAX_RECURSION_DEPTH) {
				return "[...]";
			}
			const Array &a = *_as<Array>();
			String str;
			for (int i = 0; i < a.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				str += a.get(i)._stringify(p_depth + 1);
			}
			return str;
		}
		case INT_ARRAY:
			return _join_dvector<int>(*_as<DVector<int>>(), _text_int);
		case REAL_ARRAY:
			return _join_dvector<real_t>(*_as<DVector<real_t>>(), _text_real);
		case STRING_ARRAY:
			return _join_dvector<String>(*_as<DVector<String>>(), _text_string);
		case VECTOR3_ARRAY:
			return _join_dvector<Vector3>(*_as<DVector<Vector3>>(), _text_vector3);
		case OBJECT: {
			// The raw pointer is tested before the checked lookup, so that a value that never had
			// an object and one whose object was deleted get different texts. Only after the
			// lookup is the object read.
			if (!_get_obj().obj) {
				return "[Object:null]";
			}
			Object *obj = _get_object_checked();
			if (!obj) {
				return "[Deleted Object]";
			}
			return "[" + obj->get_type() + ":" + itos(obj->get_instance_ID()) + "]";
		}
		default:
			// Reached by Image, RID, RawArray, Vector2Array and ColorArray, which show only their
			// name, as in "[Image]", and nothing of their content.
			return "[" + get_type_name(type) + "]";
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Convertibility and zero/one tests

// Admitted source kinds per target, loose and strict; a VARIANT_MAX entry
// ends each list.
// For each target kind, the kinds that convert to it, one bit per kind (bit
// k for kind k), in the loose and in the strict sense. Every kind converts
// to itself and to NIL; NIL converts only to OBJECT.
struct _ConvertTable {
	uint32_t loose[Variant::VARIANT_MAX];
	uint32_t strict[Variant::VARIANT_MAX];
};

// Below 32 and not merely up to it: _make_convert_table computes 1u << VARIANT_MAX for the mask of
// all kinds, and shifting a 32-bit value by 32 is undefined.
static_assert(Variant::VARIANT_MAX < 32, "every kind has a bit in a conversion mask");

// Folds a list of kinds into one mask: kinds numbered 2 and 3 give 4 + 8 = 12. Being constexpr, it
// lets the whole table be worked out at compile time.
static constexpr uint32_t _kinds(std::initializer_list<Variant::Type> p_kinds) {
	uint32_t m = 0;
	for (Variant::Type k : p_kinds) {
		m |= 1u << k;
	}
	return m;
}

static constexpr _ConvertTable _make_convert_table() {
	typedef Variant V;
	_ConvertTable t{};
	for (int to = 0; to < V::VARIANT_MAX; to++) {
		t.loose[to] = t.strict[to] = 1u << to;
	}
	// Sets the bits of all kinds, from 0 to VARIANT_MAX - 1, so each of them is accepted where Nil
	// is asked for. With 5 kinds the mask would be 31.
	t.loose[V::NIL] = t.strict[V::NIL] = (1u << V::VARIANT_MAX) - 1;
	t.loose[V::OBJECT] |= _kinds({ V::NIL });
	t.strict[V::OBJECT] |= _kinds({ V::NIL });
	// For BOOL, INT and REAL the two senses differ in one point: the loose one also takes a
	// string, the strict one does not. STRING runs the other way, with NODE_PATH admitted only in
	// the strict sense, so a strict yes does not imply a loose one.
	t.loose[V::BOOL] |= _kinds({ V::INT, V::REAL, V::STRING });
	t.strict[V::BOOL] |= _kinds({ V::INT, V::REAL });
	t.loose[V::INT] |= _kinds({ V::BOOL, V::REAL, V::STRING });
	t.strict[V::INT] |= _kinds({ V::BOOL, V::REAL });
	t.loose[V::REAL] |= _kinds({ V::BOOL, V::INT, V::STRING });
	t.strict[V::REAL] |= _kinds({ V::BOOL, V::INT });
	// The loose sense admits no other kind for STRING; callers that want
	// text convert with operator String themselves.
	t.strict[V::STRING] |= _kinds({ V::NODE_PATH });
	// Pairs that count the same in both senses. Typed arrays convert to and from the generic ARRAY
	// but not to one another, although the conversion operators above would do that too.
	struct Both {
		V::Type to;
		uint32_t from;
	};
	const Both both[] = {
		{ V::MATRIX32, _kinds({ V::TRANSFORM }) },
		{ V::QUAT, _kinds({ V::MATRIX3 }) },
		{ V::MATRIX3, _kinds({ V::QUAT }) },
		{ V::TRANSFORM, _kinds({ V::MATRIX32, V::QUAT, V::MATRIX3 }) },
		{ V::COLOR, _kinds({ V::STRING, V::INT }) },
		{ V::NODE_PATH, _kinds({ V::STRING }) },
		{ V::_RID, _kinds({ V::OBJECT }) },
		{ V::ARRAY, _kinds({ V::RAW_ARRAY, V::INT_ARRAY, V::STRING_ARRAY, V::REAL_ARRAY, V::COLOR_ARRAY, V::VECTOR2_ARRAY, V::VECTOR3_ARRAY }) },
		{ V::RAW_ARRAY, _kinds({ V::ARRAY }) },
		{ V::INT_ARRAY, _kinds({ V::ARRAY }) },
		{ V::REAL_ARRAY, _kinds({ V::ARRAY }) },
		{ V::STRING_ARRAY, _kinds({ V::ARRAY }) },
		{ V::VECTOR2_ARRAY, _kinds({ V::ARRAY }) },
		{ V::VECTOR3_ARRAY, _kinds({ V::ARRAY }) },
		{ V::COLOR_ARRAY, _kinds({ V::ARRAY }) },
	};
	for (const Both &b : both) {
		t.loose[b.to] |= b.from;
		t.strict[b.to] |= b.from;
	}
	return t;
}

// A compile-time constant, so it is ready before any static constructor runs and no call has to
// check whether it was filled.
static constexpr _ConvertTable _convert_table = _make_convert_table();

// Out of the kinds' range, a value converts only to itself, and any value
// but NIL converts to NIL.
static inline bool _can_convert(Variant::Type p_from, Variant::Type p_to, const uint32_t *p_table) {
	// The cast to unsigned turns a negative kind into a very large number, so one comparison
	// catches both ends of the range. Both checks must come before the last line, where p_to
	// indexes the table and p_from is a shift count.
	if (_ERR_UNLIKELY((uint32_t)p_to >= (uint32_t)Variant::VARIANT_MAX)) {
		return p_from == p_to;
	}
	if (_ERR_UNLIKELY((uint32_t)p_from >= (uint32_t)Variant::VARIANT_MAX)) {
		return p_to == Variant::NIL;
	}
	return (p_table[p_to] >> p_from) & 1u;
}

bool Variant::can_convert(Variant::Type p_from, Variant::Type p_to) {
	return _can_convert(p_from, p_to, _convert_table.loose);
}

bool Variant::can_convert_strict(Variant::Type p_from, Variant::Type p_to) {
	return _can_convert(p_from, p_to, _convert_table.strict);
}

template <class T>
static bool _dvector_empty(const Variant &p_v) {
	return p_v.operator DVector<T>().size() == 0;
}

// Tests for the neutral value of each kind: empty for texts, paths, images and containers, the
// default-constructed value for most math kinds, and NONE for an input event. Nil counts as zero.
bool Variant::is_zero() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return !_data._bool;
		case INT:
			return _data._int == 0;
		case REAL:
			return _data._real == 0;
		case STRING:
			return _as<String>()->length() == 0;
		case VECTOR2:
			return *_as<Vector2>() == Vector2();
		case RECT2:
			return *_as<Rect2>() == Rect2();
		case MATRIX32:
			return *_data._matrix32 == Matrix32();
		case VECTOR3:
			return *_as<Vector3>() == Vector3();
		case PLANE: {
			const Plane &p = *_as<Plane>();
			return p.normal.x == 0 && p.normal.y == 0 && p.normal.z == 0 && p.d == 0;
		}
		case _AABB:
			return *_data._aabb == AABB();
		case QUAT: {
			const Quat &q = *_as<Quat>();
			// The neutral quaternion is the identity, with w at 1, so one with all four parts at 0
			// is not reported as zero.
			return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1;
		}
		case MATRIX3:
			return *_data._matrix3 == Matrix3();
		case TRANSFORM:
			return *_data._transform == Transform();
		case COLOR:
			return *_as<Color>() == Color();
		case IMAGE:
			return _data._image->empty();
		case _RID:
			return _as<RID>()->get_id() == 0;
		case OBJECT:
			// Only the pointer is tested, without the instance lookup. A value whose object was
			// deleted is therefore not zero, although a call on it fails as if it were null.
			return _get_obj().obj == nullptr;
		case NODE_PATH:
			return _as<NodePath>()->is_empty();
		case INPUT_EVENT:
			return _data._input_event->type == InputEvent::NONE;
		case DICTIONARY:
			return _as<Dictionary>()->empty();
		case ARRAY:
			return _as<Array>()->empty();
		case RAW_ARRAY:
			return _as<DVector<uint8_t>>()->size() == 0;
		case INT_ARRAY:
			return _as<DVector<int>>()->size() == 0;
		case REAL_ARRAY:
			return _as<DVector<real_t>>()->size() == 0;
		case STRING_ARRAY:
			return _as<DVector<String>>()->size() == 0;
		case VECTOR2_ARRAY:
			return _as<DVector<Vector2>>()->size() == 0;
		case VECTOR3_ARRAY:
			return _as<DVector<Vector3>>()->size() == 0;
		case COLOR_ARRAY:
			return _as<DVector<Color>>()->size() == 0;
		default:
			return false;
	}
}

// Nil is both zero and one. An int of 2 is neither, as numbers, vectors, planes and colours are
// compared with an exact unit value.
bool Variant::is_one() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int == 1;
		case REAL:
			return _data._real == 1;
		case VECTOR2:
			return *_as<Vector2>() == Vector2(1, 1);
		case RECT2:
			return *_as<Rect2>() == Rect2(1, 1, 1, 1);
		case VECTOR3:
			return *_as<Vector3>() == Vector3(1, 1, 1);
		case PLANE: {
			const Plane &p = *_as<Plane>();
			return p.normal.x == 1 && p.normal.y == 1 && p.normal.z == 1 && p.d == 1;
		}
		case COLOR:
			return *_as<Color>() == Color(1, 1, 1, 1);
		default:
			// Kinds without a unit value count as one when they are not zero, so a non-empty
			// string or a live object gives true.
			return !is_zero();
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Calls

static Variant::BuiltinCallFunc _builtin_call_func = nullptr;

// Installs the function that runs methods on values that are not objects. Until it is set, or
// after null is passed, such calls end in CALL_INVALID_METHOD.
void Variant::set_builtin_call_func(BuiltinCallFunc p_func) {
	_builtin_call_func = p_func;
}

Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
	Variant ret;
	// Set before anything else, so a handler that succeeds need not touch r_error.
	r_error.error = CallError::CALL_OK;
	if (type == OBJECT) {
		bool stray = false;
		Object *obj = _get_object_checked(&stray);
		// A null object and a deleted one are reported alike, as CALL_INSTANCE_IS_NULL, and
		// nothing is called on the pointer.
		if (!obj) {
			r_error.error = CallError::CALL_INSTANCE_IS_NULL;
			return ret;
		}
		return obj->call(p_method, p_args, p_argcount, r_error);
	}
	// A false return from the handler means it has no such method, and whatever it wrote to
	// r_error is replaced below. With true the handler's own error stays, so a known method called
	// with bad arguments still reports them.
	if (_builtin_call_func && _builtin_call_func(*this, p_method, p_args, p_argcount, ret, r_error)) {
		return ret;
	}
	r_error.error = CallError::CALL_INVALID_METHOD;
	return ret;
}

Variant Variant::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *argptr[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	for (int i = 0; i < 5; i++) {
		// The argument list ends at the first Nil: with 1, Nil, 3 the method receives one
		// argument. A call that has to pass Nil must use the overload that takes an array and a
		// count.
		if (argptr[i]->get_type() == Variant::NIL) {
			break;
		}
		argc++;
	}

	CallError error;
	Variant ret = call(p_method, argptr, argc, error);

	// This form has no error parameter, so the failures listed here are printed. Other errors, a
	// null instance among them, take the default case, and the caller sees only the returned
	// value.
	switch (error.error) {
		case CallError::CALL_INVALID_ARGUMENT: {
			String err = "Invalid type for argument #" + itos(error.argument) + ", expected '" + Variant::get_type_name(error.expected) + "'.";
			PRINT_ERROR(err.utf8().get_data());
		} break;
		case CallError::CALL_INVALID_METHOD: {
			String err = "Invalid method '" + String(p_method) + "' for type '" + Variant::get_type_name(type) + "'.";
			PRINT_ERROR(err.utf8().get_data());
		} break;
		case CallError::CALL_TOO_MANY_ARGUMENTS: {
			String err = "Too many arguments for method '" + String(p_method) + "'";
			PRINT_ERROR(err.utf8().get_data());
		} break;
		default: {
		}
	}
	return ret;
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Construct-string text form

static String _vector2_inner(const Vector2 &p_v) {
	return rtos(p_v.x) + "," + rtos(p_v.y);
}

static String _vector3_inner(const Vector3 &p_v) {
	return rtos(p_v.x) + ", " + rtos(p_v.y) + ", " + rtos(p_v.z);
}

// Writes the nine numbers row by row. _ConstructParser hands them to the Matrix3 constructor in
// the order read, so the order must stay the same on both sides.
static String _matrix3_inner(const Matrix3 &p_m) {
	String s;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (i > 0 || j > 0) {
				s += ", ";
			}
			s += rtos(p_m.rows[i][j]);
		}
	}
	return s;
}

String Variant::get_construct_string(ObjectDeConstruct p_obj_deconstruct, void *p_deconstruct_ud) const {
	return _construct_string(p_obj_deconstruct, p_deconstruct_ud, 0);
}

// Writes the text that _ConstructParser reads, so a change to a name, bracket or separator here
// needs the same change there. p_depth counts the enclosing containers, as in _stringify.
String Variant::_construct_string(ObjectDeConstruct p_obj_deconstruct, void *p_deconstruct_ud, int p_depth) const {
	switch (type) {
		case NIL:
			return "null";
		case BOOL:
			return _data._bool ? "true" : "false";
		case INT:
			return String::num(_data._int);
		case REAL:
			return String::num(_data._real);
		case STRING:
			// Escaping keeps a quote inside the text from ending it: the reader stops at the first
			// quote that has no backslash before it, then undoes the escapes.
			return "\"" + _as<String>()->c_escape() + "\"";
		case VECTOR2:
			return "Vector2(" + _vector2_inner(*_as<Vector2>()) + ")";
		case RECT2: {
			const Rect2 &r = *_as<Rect2>();
			return "Rect2(" + _vector2_inner(r.pos) + "," + _vector2_inner(r.size) + ")";
		}
		case VECTOR3:
			return "Vector3(" + _vector3_inner(*_as<Vector3>()) + ")";
		case MATRIX32: {
			const Matrix32 &m = *_data._matrix32;
			return "Matrix32(" + _vector2_inner(m.cols[0]) + ", " + _vector2_inner(m.cols[1]) + ", " + _vector2_inner(m.cols[2]) + ")";
		}
		case PLANE: {
			const Plane &p = *_as<Plane>();
			return "Plane(" + _vector3_inner(p.normal) + ", " + rtos(p.d) + ")";
		}
		case QUAT: {
			const Quat &q = *_as<Quat>();
			return "Quat(" + rtos(q.x) + "," + rtos(q.y) + "," + rtos(q.z) + "," + rtos(q.w) + ")";
		}
		case _AABB:
			// Position and size are separated by " - " instead of a comma, as are basis and origin
			// of a Transform. The space after the minus is what lets the reader tell the separator
			// from the sign of a negative number.
			return "AABB(" + _vector3_inner(_data._aabb->pos) + " - " + _vector3_inner(_data._aabb->size) + ")";
		case MATRIX3:
			return "Matrix3(" + _matrix3_inner(*_data._matrix3) + ")";
		case TRANSFORM:
			return "Transform(" + _matrix3_inner(_data._transform->basis) + " - " + _vector3_inner(_data._transform->origin) + ")";
		case COLOR: {
			const Color &c = *_as<Color>();
			return "Color(" + rtos(c.r) + "," + rtos(c.g) + "," + rtos(c.b) + "," + rtos(c.a) + ")";
		}
		case NODE_PATH:
			return "@\"" + String(*_as<NodePath>()).c_escape() + "\"";
		case OBJECT: {
			if (!_get_obj().obj) {
				return "null";
			}
			// The caller's function, when given, supplies the text for the object, and the reader
			// passes that text to its matching constructor function. Without it only the class
			// name is written, and that form reads back as Nil.
			if (p_obj_deconstruct) {
				return "Object(\"" + p_obj_deconstruct(*this, p_deconstruct_ud).c_escape() + "\")";
			}
			Object *obj = _get_object_checked();
			if (!obj) {
				return "null";
			}
			return obj->get_type() + ".new()";
		}
		case INPUT_EVENT:
			return "InputEvent()";
		case DICTIONARY: {
			// At the limit the container is written as empty, in a form that still parses, unlike
			// the "{...}" of _stringify. The content below that depth is left out.
			if (p_depth >= MAX_RECURSION_DEPTH) {
				return "{}";
			}
			const Dictionary &d = *_as<Dictionary>();
			List<Variant> keys;
			d.get_key_list(&keys);
			Vector<_VariantStrPair> pairs;
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				_VariantStrPair sp;
				sp.key = E->get()._construct_string(p_obj_deconstruct, p_deconstruct_ud, p_depth + 1);
				const Variant *v = d.getptr(E->get());
				sp.value = v ? v->_construct_string(p_obj_deconstruct, p_deconstruct_ud, p_depth + 1) : String("null");
				pairs.push_back(sp);
			}
			pairs.sort();
			String str = "{";
			for (int i = 0; i < pairs.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				// Each entry stands in its own parentheses, so a dictionary of two reads {("a":1),
				// ("b":2)}. The order is that of the written keys, quotes included.
				str += "(" + pairs[i].key + ":" + pairs[i].value + ")";
			}
			return str + "}";
		}
		case ARRAY: {
			if (p_depth >= MAX_RECURSION_DEPTH) {
				return "[]";
			}
			const Array &a = *_as<Array>();
			String str = "[";
			for (int i = 0; i < a.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				str += a.get(i)._construct_string(p_obj_deconstruct, p_deconstruct_ud, p_depth + 1);
			}
			return str + "]";
		}
		case INT_ARRAY: {
			const DVector<int> &arr = *_as<DVector<int>>();
			String str = "IntArray([";
			for (int i = 0; i < arr.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				str += itos(arr[i]);
			}
			return str + "])";
		}
		case REAL_ARRAY: {
			const DVector<real_t> &arr = *_as<DVector<real_t>>();
			// The word written here is FloatArray, while get_type_name() gives RealArray for the
			// same kind. The parser looks for FloatArray, so the two names must not be swapped.
			String str = "FloatArray([";
			for (int i = 0; i < arr.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				str += rtos(arr[i]);
			}
			return str + "])";
		}
		case STRING_ARRAY: {
			const DVector<String> &arr = *_as<DVector<String>>();
			String str = "StringArray([";
			for (int i = 0; i < arr.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				str += "\"" + arr[i].c_escape() + "\"";
			}
			return str + "])";
		}
		case VECTOR3_ARRAY: {
			const DVector<Vector3> &arr = *_as<DVector<Vector3>>();
			String str = "Vector3Array([";
			for (int i = 0; i < arr.size(); i++) {
				if (i > 0) {
					str += ", ";
				}
				str += "Vector3(" + _vector3_inner(arr[i]) + ")";
			}
			return str + "])";
		}
		default:
			// Reached by Image, RID, RawArray, Vector2Array and ColorArray. The reader knows this
			// form and builds an empty value of the named kind, so the kind survives but the
			// content does not.
			return "[" + get_type_name(type) + "]";
	}
}

// Reading the construct-string form back: a recursive-descent parser over
// the text get_construct_string writes. Objects are never built from the
// text itself: an Object("...") text goes to the caller's constructor, and
// without one (or for a Class.new() text) the value is Nil. Text that does
// not parse, or nests deeper than MAX_RECURSION_DEPTH, gives Nil.
class _ConstructParser {
	// Points into the caller's String and is not a copy, so that string must live, unchanged, for
	// as long as the parser does.
	const CharType *s;
	int len;
	int pos = 0;
	Variant::ObjectConstruct obj_construct;
	void *obj_ud;

	// Returns 0 past the end, so the code can look several characters ahead without checking the
	// length each time.
	CharType _peek(int p_ofs = 0) const { return pos + p_ofs < len ? s[pos + p_ofs] : 0; }

	void _skip_ws() {
		while (pos < len && s[pos] <= 32) {
			pos++;
		}
	}

	// Consumes p_c if it comes next after any blanks. On a mismatch only the blanks are skipped,
	// so callers can use it as a question, trying ']' first and then ','.
	bool _expect(CharType p_c) {
		_skip_ws();
		if (_peek() != p_c) {
			return false;
		}
		pos++;
		return true;
	}

	// Moves on only when the whole of p_text matches; after a partial match the position is still
	// at its start.
	bool _expect_text(const char *p_text) {
		_skip_ws();
		int i = 0;
		for (; p_text[i]; i++) {
			if (_peek(i) != (CharType)p_text[i]) {
				return false;
			}
		}
		pos += i;
		return true;
	}

	static bool _is_ident(CharType c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
	}

	// May return an empty text when no name starts here, which callers test for. Digits are
	// accepted as a first character too, so in "[0]" it returns "0".
	String _ident() {
		_skip_ws();
		int from = pos;
		while (pos < len && _is_ident(s[pos])) {
			pos++;
		}
		return String(s + from, pos - from);
	}

	// A number: optional sign, digits, point, exponent; also inf and nan.
	bool _number(double &r_v, bool &r_is_int) {
		_skip_ws();
		int from = pos;
		bool neg = false;
		if (_peek() == '-' || _peek() == '+') {
			neg = _peek() == '-';
			pos++;
		}
		if (_peek() == 'i' && _peek(1) == 'n' && _peek(2) == 'f') {
			pos += 3;
			r_v = neg ? -INFINITY : INFINITY;
			r_is_int = false;
			return true;
		}
		if (_peek() == 'n' && _peek(1) == 'a' && _peek(2) == 'n') {
			pos += 3;
			r_v = NAN;
			r_is_int = false;
			return true;
		}
		r_is_int = true;
		int digits = 0;
		while (pos < len) {
			CharType c = s[pos];
			if (c >= '0' && c <= '9') {
				digits++;
			} else if (c == '.' || c == 'e' || c == 'E') {
				r_is_int = false;
				// Takes the sign together with the exponent letter, as a sign elsewhere ends the
				// number. In "1.0e-07" this step passes the e and the increment at the end of the
				// loop passes the minus.
				if ((c == 'e' || c == 'E') && (_peek(1) == '-' || _peek(1) == '+')) {
					pos++;
				}
			} else {
				break;
			}
			pos++;
		}
		// A sign or point without a digit is no number; the position goes back to where the
		// attempt began.
		if (digits == 0) {
			pos = from;
			return false;
		}
		// The slice begins at the sign, so to_double() applies it; neg is needed only for the
		// infinity branch above.
		r_v = String(s + from, pos - from).to_double();
		return true;
	}

	// Up to p_max numbers separated by ",", ", " or " - ".
	bool _numbers(real_t *r_out, int p_count) {
		// All p_count numbers must be present, and the closing parenthesis right after them, so
		// both a missing and an extra number fail. The caller has already consumed the opening
		// one.
		for (int i = 0; i < p_count; i++) {
			if (i > 0) {
				_skip_ws();
				// A minus counts as a separator only when a blank follows it. "3 - -4" gives 3 and
				// -4: the first minus is skipped and the second is read as the sign. "3 -4" has no
				// separator and fails.
				if (_peek() == ',' || (_peek() == '-' && pos + 1 < len && s[pos + 1] <= 32)) {
					pos++;
				} else {
					return false;
				}
			}
			double v;
			bool is_int;
			if (!_number(v, is_int)) {
				return false;
			}
			r_out[i] = (real_t)v;
		}
		return _expect(')');
	}

	bool _string(String &r_str) {
		_skip_ws();
		if (_peek() != '"') {
			return false;
		}
		pos++;
		int from = pos;
		while (pos < len && s[pos] != '"') {
			// Skips the character after a backslash, so an escaped quote does not end the text. A
			// backslash at the very end can push pos beyond len, which the test after the loop
			// covers.
			if (s[pos] == '\\') {
				pos++;
			}
			pos++;
		}
		if (pos >= len) {
			return false;
		}
		r_str = String(s + from, pos - from).c_unescape();
		pos++;
		return true;
	}

	// Reads the "([...])" part of a typed array. Elements go through value() and are then
	// converted to T, so an element of another kind is converted and not refused. r_arr is written
	// only after the closing parenthesis, so a failed parse leaves it untouched. A trailing comma
	// fails, because a value must follow it.
	template <class T>
	bool _typed_list(DVector<T> &r_arr, int p_depth) {
		if (!_expect('(') || !_expect('[')) {
			return false;
		}
		Vector<T> items;
		_skip_ws();
		if (_peek() != ']') {
			for (;;) {
				Variant v;
				if (!value(v, p_depth + 1)) {
					return false;
				}
				items.push_back(v.operator T());
				if (_expect(']')) {
					break;
				}
				if (!_expect(',')) {
					return false;
				}
			}
		} else {
			pos++;
		}
		if (!_expect(')')) {
			return false;
		}
		r_arr = DVector<T>();
		for (int i = 0; i < items.size(); i++) {
			r_arr.push_back(items[i]);
		}
		return true;
	}

public:
	_ConstructParser(const String &p_text, Variant::ObjectConstruct p_construct, void *p_ud) :
			s(p_text.c_str()), len(p_text.length()), obj_construct(p_construct), obj_ud(p_ud) {}

	// Blanks after the value are allowed; anything else left over makes construct_from_string()
	// reject the whole text.
	bool at_end() {
		_skip_ws();
		return pos >= len;
	}

	// Parses one value and decides by its first character: quote, @, sign or digit, [ or {;
	// anything else must begin with a word. r_value is assigned only when the result is true,
	// while the position after a failure is not restored, so a failure ends the whole parse.
	bool value(Variant &r_value, int p_depth) {
		// A value exactly at the limit is still read, since the writer puts its shortened "[]" and
		// "{}" at that depth. The check bounds the recursion for text nested without end.
		if (p_depth > Variant::MAX_RECURSION_DEPTH) {
			return false;
		}
		_skip_ws();
		const CharType c = _peek();
		if (c == '"') {
			String str;
			if (!_string(str)) {
				return false;
			}
			r_value = str;
			return true;
		}
		if (c == '@') {
			pos++;
			String str;
			if (!_string(str)) {
				return false;
			}
			r_value = NodePath(str);
			return true;
		}
		if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
			double v;
			bool is_int;
			if (!_number(v, is_int)) {
				return false;
			}
			// An integer kind holds 32 bits, so a whole number outside that range is kept as a
			// real: 2147483647 gives an int, 2147483648 a real. A double holds each 32-bit integer
			// exactly, so nothing is lost before the test, and the cast is valid only inside these
			// bounds.
			if (is_int && v >= -2147483648.0 && v <= 2147483647.0) {
				r_value = (int)v;
			} else {
				r_value = v;
			}
			return true;
		}
		if (c == '[') {
			pos++;
			_skip_ws();
			// "[TypeName]": a kind without a constructor text.
			int save = pos;
			String id = _ident();
			if (id.length() && _expect(']')) {
				for (int t = 0; t < Variant::VARIANT_MAX; t++) {
					if (Variant::get_type_name((Variant::Type)t) == id) {
						// Kinds that the writer does not put in this form, such as "[Vector2]",
						// keep this Nil.
						r_value = Variant();
						switch (t) {
							case Variant::IMAGE:
								r_value = Image();
								break;
							case Variant::_RID:
								r_value = RID();
								break;
							case Variant::RAW_ARRAY:
								r_value = DVector<uint8_t>();
								break;
							case Variant::VECTOR2_ARRAY:
								r_value = DVector<Vector2>();
								break;
							case Variant::COLOR_ARRAY:
								r_value = DVector<Color>();
								break;
							default:
								break;
						}
						return true;
					}
				}
				// Not a kind: a one-element array such as "[0]" or "[true]".
			}
			// The attempt above may have read a word and a bracket, so the position returns to
			// just after '[' and the content is read again as elements. For "[true]" the word is
			// no kind name, and the result is an array holding one bool.
			pos = save;
			Array arr(false);
			if (_expect(']')) {
				r_value = arr;
				return true;
			}
			for (;;) {
				Variant v;
				if (!value(v, p_depth + 1)) {
					return false;
				}
				arr.push_back(v);
				if (_expect(']')) {
					break;
				}
				if (!_expect(',')) {
					return false;
				}
			}
			r_value = arr;
			return true;
		}
		if (c == '{') {
			pos++;
			Dictionary d(false);
			if (_expect('}')) {
				r_value = d;
				return true;
			}
			for (;;) {
				// Fresh variables for each entry, so nothing carries over from the one before.
				Variant k, v;
				if (!_expect('(') || !value(k, p_depth + 1) || !_expect(':') || !value(v, p_depth + 1) || !_expect(')')) {
					return false;
				}
				// A key that occurs twice in the text keeps the later value.
				d[k] = v;
				if (_expect('}')) {
					break;
				}
				if (!_expect(',')) {
					return false;
				}
			}
			r_value = d;
			return true;
		}

		const String id = _ident();
		if (id.length() == 0) {
			return false;
		}
		if (id == "null") {
			r_value = Variant();
			return true;
		}
		if (id == "true" || id == "false") {
			r_value = id == "true";
			return true;
		}
		if (id == "inf" || id == "nan") {
			// Only the unsigned words arrive here; "-inf" begins with a sign and is read by
			// _number().
			r_value = id == "inf" ? INFINITY : NAN;
			return true;
		}
		// Sized for the longest form, Transform, with nine basis numbers and three for the origin.
		// Its entries are used only after _numbers() has filled as many as the form needs.
		real_t n[12];
		if (id == "Vector2") {
			if (!_expect('(') || !_numbers(n, 2)) {
				return false;
			}
			r_value = Vector2(n[0], n[1]);
			return true;
		}
		if (id == "Rect2") {
			if (!_expect('(') || !_numbers(n, 4)) {
				return false;
			}
			r_value = Rect2(n[0], n[1], n[2], n[3]);
			return true;
		}
		if (id == "Vector3") {
			if (!_expect('(') || !_numbers(n, 3)) {
				return false;
			}
			r_value = Vector3(n[0], n[1], n[2]);
			return true;
		}
		if (id == "Matrix32") {
			if (!_expect('(') || !_numbers(n, 6)) {
				return false;
			}
			r_value = Matrix32(Vector2(n[0], n[1]), Vector2(n[2], n[3]), Vector2(n[4], n[5]));
			return true;
		}
		if (id == "Plane") {
			if (!_expect('(') || !_numbers(n, 4)) {
				return false;
			}
			r_value = Plane(Vector3(n[0], n[1], n[2]), n[3]);
			return true;
		}
		if (id == "Quat") {
			if (!_expect('(') || !_numbers(n, 4)) {
				return false;
			}
			r_value = Quat(n[0], n[1], n[2], n[3]);
			return true;
		}
		if (id == "AABB") {
			if (!_expect('(') || !_numbers(n, 6)) {
				return false;
			}
			r_value = AABB(Vector3(n[0], n[1], n[2]), Vector3(n[3], n[4], n[5]));
			return true;
		}
		if (id == "Matrix3") {
			if (!_expect('(') || !_numbers(n, 9)) {
				return false;
			}
			r_value = Matrix3(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
			return true;
		}
		if (id == "Transform") {
			if (!_expect('(') || !_numbers(n, 12)) {
				return false;
			}
			r_value = Transform(Matrix3(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]), Vector3(n[9], n[10], n[11]));
			return true;
		}
		if (id == "Color") {
			if (!_expect('(') || !_numbers(n, 4)) {
				return false;
			}
			r_value = Color(n[0], n[1], n[2], n[3]);
			return true;
		}
		if (id == "InputEvent") {
			if (!_expect('(') || !_expect(')')) {
				return false;
			}
			r_value = InputEvent();
			return true;
		}
		if (id == "IntArray") {
			DVector<int> arr;
			if (!_typed_list(arr, p_depth)) {
				return false;
			}
			r_value = arr;
			return true;
		}
		if (id == "FloatArray") {
			DVector<real_t> arr;
			if (!_typed_list(arr, p_depth)) {
				return false;
			}
			r_value = arr;
			return true;
		}
		if (id == "StringArray") {
			DVector<String> arr;
			if (!_typed_list(arr, p_depth)) {
				return false;
			}
			r_value = arr;
			return true;
		}
		if (id == "Vector3Array") {
			DVector<Vector3> arr;
			if (!_typed_list(arr, p_depth)) {
				return false;
			}
			r_value = arr;
			return true;
		}
		if (id == "Object") {
			String text;
			if (!_expect('(') || !_string(text) || !_expect(')')) {
				return false;
			}
			// Nil first, so the value is defined even when there is no constructor function or
			// that function leaves it alone. The text still counts as parsed, and an object inside
			// an array does not make the whole array fail.
			r_value = Variant();
			if (obj_construct) {
				obj_construct(text, obj_ud, r_value);
			}
			return true;
		}
		// Class.new(): objects are not built from text.
		if (_expect_text(".new()")) {
			r_value = Variant();
			return true;
		}
		return false;
	}
};

void Variant::construct_from_string(const String &p_string, Variant &r_value, ObjectConstruct p_obj_construct, void *p_construct_ud) {
	_ConstructParser parser(p_string, p_obj_construct, p_construct_ud);
	Variant v;
	// Parses into a local value, so r_value never receives part of a result. Text left after the
	// first value, as in "1 2", counts as a failure. Failure gives Nil, the same as the text
	// "null", so the caller cannot tell the two apart.
	if (!parser.value(v, 0) || !parser.at_end()) {
		r_value = Variant();
		return;
	}
	r_value = v;
}
