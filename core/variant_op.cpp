// Variant operators, comparison, hashing, membership, element access,
// iteration, property lists and interpolation.
//
// Index of this file:
//   [SECTION] Helpers
//   [SECTION] Equality and ordering
//   [SECTION] evaluate
//   [SECTION] Truth values and membership
//   [SECTION] Container comparisons and hash
//   [SECTION] Indexed and named access
//   [SECTION] Iteration and property lists
//   [SECTION] Interpolation
//
// Integer arithmetic is 32-bit two's complement that wraps: it is done in
// uint32_t and converted back, so no operation has undefined behaviour
// (INT_MIN / -1 gives INT_MIN, INT_MIN % -1 gives 0, shift counts are taken
// modulo 32).
#include "core/variant.h"

#include "core/core_string_names.h"
#include "core/error_macros.h"
#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/real_to_int.h"

#include <initializer_list>

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Helpers

class _VariantOp {
public:
	static bool eq(const Variant &p_a, const Variant &p_b, bool &r_res, int p_depth);
	static bool less(const Variant &p_a, const Variant &p_b, bool &r_res, int p_depth);
	static bool less_eq(const Variant &p_a, const Variant &p_b, bool &r_res);
	static bool variant_less(const Variant &p_a, const Variant &p_b, int p_depth);
	static uint32_t hash(const Variant &p_v, int p_depth);

	// This accessor does no kind check: it reads the storage as a T whatever the value holds. The
	// caller must have matched get_type() to T first, which eq, less and hash do by calling it
	// inside the case for that kind.
	template <class T>
	static const T &as(const Variant &p_v) { return *p_v._as<T>(); }
	template <class T>
	static T &as(Variant &p_v) { return *p_v._as<T>(); }
	// Returns the stored object record without asking whether the object still exists. The
	// comparisons and the hash below use only the address in it and never follow it, so they also
	// work for an object that is already gone.
	static const Variant::ObjData &obj(const Variant &p_v) { return p_v._get_obj(); }
	static Object *checked(const Variant &p_v, bool *r_stray) { return p_v._get_object_checked(r_stray); }
	// The larger kinds sit behind a pointer in _data, so these accessors can hand out a writable
	// reference even from a const Variant. _set_member relies on that to write in place; code that
	// was given a const Variant must only read through them.
	static Matrix32 &m32(const Variant &p_v) { return *p_v._data._matrix32; }
	static AABB &aabb(const Variant &p_v) { return *p_v._data._aabb; }
	static Matrix3 &m3(const Variant &p_v) { return *p_v._data._matrix3; }
	static Transform &xf(const Variant &p_v) { return *p_v._data._transform; }
	static InputEvent &ie(const Variant &p_v) { return *p_v._data._input_event; }
	static Image &img(const Variant &p_v) { return *p_v._data._image; }
	static int32_t i(const Variant &p_v) { return p_v._data._int; }
	static double r(const Variant &p_v) { return p_v._data._real; }
	static bool b(const Variant &p_v) { return p_v._data._bool; }
};

typedef _VariantOp VO;

// BOOL counts as a number for operators, so true + 1 evaluates to 2. The stricter _is_num_value
// below leaves BOOL out, which is why writing true into a Vector3 component is refused.
static inline bool _is_num(Variant::Type p_t) {
	return p_t == Variant::BOOL || p_t == Variant::INT || p_t == Variant::REAL;
}

// Takes BOOL or INT only. A REAL would be read through the integer field, so the callers test both
// operands for REAL first and use _num_real when either one is.
static inline int32_t _num_int(const Variant &p_v) {
	return p_v.get_type() == Variant::BOOL ? (VO::b(p_v) ? 1 : 0) : VO::i(p_v);
}

static inline double _num_real(const Variant &p_v) {
	switch (p_v.get_type()) {
		case Variant::BOOL:
			return VO::b(p_v) ? 1.0 : 0.0;
		case Variant::INT:
			return (double)VO::i(p_v);
		default:
			return VO::r(p_v);
	}
}

// Turns a result computed in uint32_t back into the signed value with the same bits. For example
// 2147483647 + 1 is 0x80000000 unsigned and comes out as -2147483648.
static inline int32_t _wrap(uint32_t p_v) {
	return (int32_t)p_v;
}

// Element access of a pooled array without a block reads nothing.
template <class T>
static inline const DVector<T> &_dv(const Variant &p_v) {
	return VO::as<DVector<T>>(p_v);
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Equality and ordering

template <class T, class Eq>
static bool _dvector_eq(const DVector<T> &p_a, const DVector<T> &p_b, Eq p_eq) {
	// Sizes are compared before any element, so arrays of different length cost nothing to tell
	// apart. The empty case returns before a read handle is opened, and past that point both
	// handles cover exactly n elements.
	const int n = p_a.size();
	if (n != p_b.size()) {
		return false;
	}
	if (n == 0) {
		return true;
	}
	typename DVector<T>::Read ra = p_a.read();
	typename DVector<T>::Read rb = p_b.read();
	for (int i = 0; i < n; i++) {
		if (!p_eq(ra[i], rb[i])) {
			return false;
		}
	}
	return true;
}

// Lexicographic order over the common length, then the shorter first; never
// reads past either operand.
template <class T, class Less>
static bool _dvector_less(const DVector<T> &p_a, const DVector<T> &p_b, Less p_less) {
	const int na = p_a.size();
	const int nb = p_b.size();
	const int n = na < nb ? na : nb;
	if (n > 0) {
		typename DVector<T>::Read ra = p_a.read();
		typename DVector<T>::Read rb = p_b.read();
		// Each position is tested in both directions. If neither side is less the pair is a tie
		// and the next one decides, so a NaN in a real array counts as a tie here rather than
		// ending the comparison.
		for (int i = 0; i < n; i++) {
			if (p_less(ra[i], rb[i])) {
				return true;
			}
			if (p_less(rb[i], ra[i])) {
				return false;
			}
		}
	}
	// Reached when the common part ties, so a proper prefix sorts first: [1, 2] is less than [1,
	// 2, 0], and an empty array is less than any non-empty one.
	return na < nb;
}

static bool _v2_eq(const Vector2 &a, const Vector2 &b) {
	return a.x == b.x && a.y == b.y;
}
static bool _v3_eq(const Vector3 &a, const Vector3 &b) {
	return a.x == b.x && a.y == b.y && a.z == b.z;
}
static bool _col_eq(const Color &a, const Color &b) {
	return !(a != b);
}
static bool _v2_less(const Vector2 &a, const Vector2 &b) {
	// The second component matters only when the first ones are equal: (1, 9) is less than (2, 0),
	// while (1, 9) against (1, 3) is decided by y.
	return a.x != b.x ? a.x < b.x : a.y < b.y;
}
static bool _v3_less(const Vector3 &a, const Vector3 &b) {
	if (a.x != b.x) {
		return a.x < b.x;
	}
	if (a.y != b.y) {
		return a.y < b.y;
	}
	return a.z < b.z;
}
static bool _col_less(const Color &a, const Color &b) {
	// Components 0 to 3 are tried in turn and the first difference decides. Four equal components
	// give false, as a strict order requires.
	for (int i = 0; i < 4; i++) {
		if (a[i] != b[i]) {
			return a[i] < b[i];
		}
	}
	return false;
}

// OP_EQUAL. Returns whether the pair is accepted; r_res is the answer.
bool _VariantOp::eq(const Variant &p_a, const Variant &p_b, bool &r_res, int p_depth) {
	const Variant::Type ta = p_a.get_type();
	const Variant::Type tb = p_b.get_type();

	// Nil is settled before the switch on the left kind, so it compares with every kind and is
	// never refused. An object value whose pointer is null equals Nil from either side; any other
	// kind is simply unequal to it.
	if (ta == Variant::NIL || tb == Variant::NIL) {
		if (ta == Variant::NIL && tb == Variant::NIL) {
			r_res = true;
		} else if (ta == Variant::OBJECT) {
			r_res = obj(p_a).obj == nullptr;
		} else if (tb == Variant::OBJECT) {
			r_res = obj(p_b).obj == nullptr;
		} else {
			r_res = false;
		}
		return true;
	}

	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!_is_num(tb)) {
				return false;
			}
			// One REAL operand moves the comparison to double; otherwise it stays in integers,
			// with true as 1 and false as 0. So 1 == 1.0 and true == 1 both hold.
			if (ta == Variant::REAL || tb == Variant::REAL) {
				r_res = _num_real(p_a) == _num_real(p_b);
			} else {
				r_res = _num_int(p_a) == _num_int(p_b);
			}
			return true;
		case Variant::STRING:
			if (tb == Variant::STRING) {
				r_res = as<String>(p_a) == as<String>(p_b);
				return true;
			}
			if (tb == Variant::NODE_PATH) {
				// The right operand is converted to the kind of the left one, so String ==
				// NodePath compares texts while NodePath == String compares parsed paths. Keep the
				// two directions in mind when changing either conversion.
				r_res = as<String>(p_a) == String(as<NodePath>(p_b));
				return true;
			}
			return false;
		case Variant::NODE_PATH:
			if (tb == Variant::NODE_PATH) {
				r_res = as<NodePath>(p_a) == as<NodePath>(p_b);
				return true;
			}
			if (tb == Variant::STRING) {
				r_res = as<NodePath>(p_a) == NodePath(as<String>(p_b));
				return true;
			}
			return false;
		default:
			break;
	}

	if (ta == Variant::DICTIONARY) {
		// With a dictionary or an array on the left, a right operand of another kind gives a plain
		// "not equal". With a number on the left and a container on the right the pair is refused
		// instead, because the number case above returns false.
		r_res = tb == Variant::DICTIONARY && as<Dictionary>(p_a) == as<Dictionary>(p_b);
		return true;
	}
	if (ta == Variant::ARRAY) {
		r_res = false;
		if (tb != Variant::ARRAY) {
			return true;
		}
		const Array &aa = as<Array>(p_a);
		const Array &ab = as<Array>(p_b);
		const int n = aa.size();
		if (n != ab.size()) {
			return true;
		}
		// Besides saving time, this check ends the walk for an array that contains itself when
		// both sides are the same record. It also means that an array holding a NaN equals itself
		// although the NaN does not.
		if (aa == ab) {
			r_res = true; // the same record: equal without walking it
			return true;
		}
		// Nesting deeper than the limit is reported as not equal, with r_res still false. This
		// bounds the recursion for two different arrays that contain each other or themselves.
		if (p_depth >= Variant::MAX_RECURSION_DEPTH) {
			return true;
		}
		for (int k = 0; k < n; k++) {
			const Variant &ea = aa.get(k);
			const Variant &eb = ab.get(k);
			bool e = false;
			// Elements must have the same kind as well as equal values, which is stricter than
			// OP_EQUAL on the elements alone: 1 == 1.0 holds, but [1] == [1.0] does not. A refused
			// element pair counts as unequal too.
			if (ea.get_type() != eb.get_type() || !eq(ea, eb, e, p_depth + 1) || !e) {
				return true;
			}
		}
		r_res = true;
		return true;
	}

	// Past this point unequal kinds have no comparison at all. Returning false means "refused",
	// not "different", and evaluate reports it as an invalid operation.
	if (ta != tb) {
		return false;
	}

	switch (ta) {
		case Variant::VECTOR2:
			r_res = _v2_eq(as<Vector2>(p_a), as<Vector2>(p_b));
			return true;
		case Variant::RECT2:
			r_res = _v2_eq(as<Rect2>(p_a).pos, as<Rect2>(p_b).pos) && _v2_eq(as<Rect2>(p_a).size, as<Rect2>(p_b).size);
			return true;
		case Variant::VECTOR3:
			r_res = _v3_eq(as<Vector3>(p_a), as<Vector3>(p_b));
			return true;
		case Variant::PLANE:
			r_res = _v3_eq(as<Plane>(p_a).normal, as<Plane>(p_b).normal) && as<Plane>(p_a).d == as<Plane>(p_b).d;
			return true;
		case Variant::QUAT: {
			const Quat &qa = as<Quat>(p_a);
			const Quat &qb = as<Quat>(p_b);
			r_res = qa.x == qb.x && qa.y == qb.y && qa.z == qb.z && qa.w == qb.w;
			return true;
		}
		case Variant::COLOR:
			r_res = _col_eq(as<Color>(p_a), as<Color>(p_b));
			return true;
		case Variant::MATRIX32:
			r_res = m32(p_a) == m32(p_b);
			return true;
		case Variant::_AABB:
			r_res = aabb(p_a) == aabb(p_b);
			return true;
		case Variant::MATRIX3:
			r_res = m3(p_a) == m3(p_b);
			return true;
		case Variant::TRANSFORM:
			r_res = xf(p_a) == xf(p_b);
			return true;
		case Variant::IMAGE:
			r_res = img(p_a) == img(p_b);
			return true;
		case Variant::_RID:
			r_res = as<RID>(p_a) == as<RID>(p_b);
			return true;
		case Variant::OBJECT:
			// Objects are equal when they are the same instance. Only the addresses are compared,
			// so no user code runs.
			r_res = obj(p_a).obj == obj(p_b).obj;
			return true;
		case Variant::INPUT_EVENT:
			r_res = ie(p_a) == ie(p_b);
			return true;
		case Variant::RAW_ARRAY:
			r_res = _dvector_eq(_dv<uint8_t>(p_a), _dv<uint8_t>(p_b), [](uint8_t a, uint8_t b) { return a == b; });
			return true;
		case Variant::INT_ARRAY:
			r_res = _dvector_eq(_dv<int>(p_a), _dv<int>(p_b), [](int a, int b) { return a == b; });
			return true;
		case Variant::REAL_ARRAY:
			// Elements are compared as floats, so -0.0 matches 0.0 and a NaN matches nothing.
			// There is no shortcut for the same array on both sides, so a real array holding a NaN
			// is not equal to itself.
			r_res = _dvector_eq(_dv<real_t>(p_a), _dv<real_t>(p_b), [](real_t a, real_t b) { return a == b; });
			return true;
		case Variant::STRING_ARRAY:
			r_res = _dvector_eq(_dv<String>(p_a), _dv<String>(p_b), [](const String &a, const String &b) { return a == b; });
			return true;
		case Variant::VECTOR2_ARRAY:
			r_res = _dvector_eq(_dv<Vector2>(p_a), _dv<Vector2>(p_b), _v2_eq);
			return true;
		case Variant::VECTOR3_ARRAY:
			r_res = _dvector_eq(_dv<Vector3>(p_a), _dv<Vector3>(p_b), _v3_eq);
			return true;
		case Variant::COLOR_ARRAY:
			r_res = _dvector_eq(_dv<Color>(p_a), _dv<Color>(p_b), _col_eq);
			return true;
		default:
			return false;
	}
}

// Variant::operator< with a nesting depth, for the array order.
bool _VariantOp::variant_less(const Variant &p_a, const Variant &p_b, int p_depth) {
	// Values of different kinds are ordered by the number of their kind and not by content. This
	// gives mixed lists a definite order, but an INT and a REAL are then not ranked by size,
	// unlike with OP_LESS, which compares their values.
	if (p_a.get_type() != p_b.get_type()) {
		return p_a.get_type() < p_b.get_type();
	}
	bool res = false;
	// Kinds that less refuses, such as two dictionaries or two transforms, are not less than each
	// other in either direction. A sort therefore sees them as equivalent.
	if (!less(p_a, p_b, res, p_depth)) {
		return false;
	}
	return res;
}

// OP_LESS. Arrays and typed arrays of one kind order lexicographically (by
// Variant::operator< for Array elements), the shorter first on a tie.
bool _VariantOp::less(const Variant &p_a, const Variant &p_b, bool &r_res, int p_depth) {
	const Variant::Type ta = p_a.get_type();
	const Variant::Type tb = p_b.get_type();
	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!_is_num(tb)) {
				return false;
			}
			// The same promotion rule as in eq: a REAL on either side makes the comparison a
			// double one. A NaN makes the answer false in both directions.
			if (ta == Variant::REAL || tb == Variant::REAL) {
				r_res = _num_real(p_a) < _num_real(p_b);
			} else {
				r_res = _num_int(p_a) < _num_int(p_b);
			}
			return true;
		case Variant::STRING:
			if (tb == Variant::STRING) {
				r_res = as<String>(p_a) < as<String>(p_b);
				return true;
			}
			if (tb == Variant::NODE_PATH) {
				r_res = as<String>(p_a) < String(as<NodePath>(p_b));
				return true;
			}
			return false;
		case Variant::VECTOR2:
			if (tb != ta) {
				return false;
			}
			r_res = _v2_less(as<Vector2>(p_a), as<Vector2>(p_b));
			return true;
		case Variant::VECTOR3:
			if (tb != ta) {
				return false;
			}
			r_res = _v3_less(as<Vector3>(p_a), as<Vector3>(p_b));
			return true;
		case Variant::_RID:
			if (tb != ta) {
				return false;
			}
			r_res = as<RID>(p_a).get_id() < as<RID>(p_b).get_id();
			return true;
		case Variant::OBJECT:
			if (tb != ta) {
				return false;
			}
			// The addresses are cast to integers because the language gives no defined order for
			// unrelated pointers with <. The resulting order is stable only while the objects live
			// and says nothing about their content.
			r_res = (uintptr_t)obj(p_a).obj < (uintptr_t)obj(p_b).obj;
			return true;
		case Variant::ARRAY: {
			// An array on the left accepts any right operand, and is not less than one that is no
			// array. With the array on the right only, the left kind's own case decides, and a
			// number there refuses the pair.
			r_res = false;
			if (tb != Variant::ARRAY) {
				return true;
			}
			const Array &aa = as<Array>(p_a);
			const Array &ab = as<Array>(p_b);
			// The same record cannot be less than itself, so it is answered without a walk, which
			// also covers an array that contains itself. At the depth limit the answer is false,
			// meaning "not less".
			if (aa == ab || p_depth >= Variant::MAX_RECURSION_DEPTH) {
				return true;
			}
			const int na = aa.size();
			const int nb = ab.size();
			const int n = na < nb ? na : nb;
			// The first unequal pair decides. Testing equality (linear) before
			// one ordering keeps nested arrays from being walked twice per
			// level, which would take time exponential in the depth.
			for (int k = 0; k < n; k++) {
				const Variant &ea = aa.get(k);
				const Variant &eb = ab.get(k);
				bool e = false;
				// Only equal elements of one kind are skipped. For [1, 5] against [1, 7] the first
				// pair is skipped and 5 < 7 decides. For [1] against [1.0] the kinds differ, so
				// the pair goes to variant_less and is ordered by kind.
				if (ea.get_type() == eb.get_type() && eq(ea, eb, e, p_depth + 1) && e) {
					continue;
				}
				// This pair decides even when variant_less gives false, so a later element is
				// never consulted. With a NaN among the Array elements the answer is false in both
				// directions, whereas _dvector_less would move on.
				r_res = variant_less(ea, eb, p_depth + 1);
				return true;
			}
			// All common elements were equal, so the shorter array comes first; equal lengths give
			// false.
			r_res = na < nb;
			return true;
		}
		default:
			break;
	}
	// Typed arrays are ordered only against the same kind. An int array against a real array is
	// refused instead of being compared number by number.
	if (ta != tb) {
		return false;
	}
	switch (ta) {
		case Variant::RAW_ARRAY:
			r_res = _dvector_less(_dv<uint8_t>(p_a), _dv<uint8_t>(p_b), [](uint8_t a, uint8_t b) { return a < b; });
			return true;
		case Variant::INT_ARRAY:
			r_res = _dvector_less(_dv<int>(p_a), _dv<int>(p_b), [](int a, int b) { return a < b; });
			return true;
		case Variant::REAL_ARRAY:
			r_res = _dvector_less(_dv<real_t>(p_a), _dv<real_t>(p_b), [](real_t a, real_t b) { return a < b; });
			return true;
		case Variant::STRING_ARRAY:
			r_res = _dvector_less(_dv<String>(p_a), _dv<String>(p_b), [](const String &a, const String &b) { return a < b; });
			return true;
		case Variant::VECTOR2_ARRAY:
			r_res = _dvector_less(_dv<Vector2>(p_a), _dv<Vector2>(p_b), _v2_less);
			return true;
		case Variant::VECTOR3_ARRAY:
			r_res = _dvector_less(_dv<Vector3>(p_a), _dv<Vector3>(p_b), _v3_less);
			return true;
		case Variant::COLOR_ARRAY:
			r_res = _dvector_less(_dv<Color>(p_a), _dv<Color>(p_b), _col_less);
			return true;
		default:
			return false;
	}
}

bool _VariantOp::less_eq(const Variant &p_a, const Variant &p_b, bool &r_res) {
	// Accepts fewer kinds than less does: arrays and typed arrays end in the default branch, so <=
	// and >= on them are invalid operations although < and > are accepted. The NaN rules hold as
	// well, because <= is computed directly and not as "not greater".
	const Variant::Type ta = p_a.get_type();
	const Variant::Type tb = p_b.get_type();
	switch (ta) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			if (!_is_num(tb)) {
				return false;
			}
			if (ta == Variant::REAL || tb == Variant::REAL) {
				r_res = _num_real(p_a) <= _num_real(p_b);
			} else {
				r_res = _num_int(p_a) <= _num_int(p_b);
			}
			return true;
		case Variant::STRING:
			if (tb == Variant::STRING) {
				r_res = as<String>(p_a) <= as<String>(p_b);
				return true;
			}
			if (tb == Variant::NODE_PATH) {
				r_res = as<String>(p_a) <= String(as<NodePath>(p_b));
				return true;
			}
			return false;
		case Variant::VECTOR2: {
			if (tb != ta) {
				return false;
			}
			const Vector2 &a = as<Vector2>(p_a);
			const Vector2 &b = as<Vector2>(p_b);
			// Strict comparison is right for x because this branch runs only when the x values
			// differ; equality can come only from the last component. (1, 2) <= (1, 2) reaches y
			// and gives true.
			r_res = a.x != b.x ? a.x < b.x : a.y <= b.y;
			return true;
		}
		case Variant::VECTOR3: {
			if (tb != ta) {
				return false;
			}
			const Vector3 &a = as<Vector3>(p_a);
			const Vector3 &b = as<Vector3>(p_b);
			if (a.x != b.x) {
				r_res = a.x < b.x;
			} else if (a.y != b.y) {
				r_res = a.y < b.y;
			} else {
				r_res = a.z <= b.z;
			}
			return true;
		}
		case Variant::_RID:
			if (tb != ta) {
				return false;
			}
			r_res = as<RID>(p_a).get_id() <= as<RID>(p_b).get_id();
			return true;
		case Variant::OBJECT:
			if (tb != ta) {
				return false;
			}
			r_res = (uintptr_t)obj(p_a).obj <= (uintptr_t)obj(p_b).obj;
			return true;
		default:
			return false;
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] evaluate

// The kind String::sprintf sees in a value.
static SprintfValues::Kind sprintf_kind(const Variant &p_value) {
	// Only whole numbers, reals and strings are told apart. Booleans, Nil and the rest are
	// KIND_OTHER, although to_int and to_real can still be asked to convert them.
	switch (p_value.get_type()) {
		case Variant::INT:
			return SprintfValues::KIND_INT;
		case Variant::REAL:
			return SprintfValues::KIND_REAL;
		case Variant::STRING:
			return SprintfValues::KIND_STRING;
		default:
			return SprintfValues::KIND_OTHER;
	}
}

// The values of String::sprintf's arguments, read from an Array.
class _ArraySprintfValues : public SprintfValues {
	// Held by reference, so this reader must not outlive the array and the array must not be
	// changed while it is in use. String::sprintf below meets both by creating it as a temporary
	// for one call.
	const Array &arr;

public:
	explicit _ArraySprintfValues(const Array &p_arr) :
			arr(p_arr) {}
	int size() const override { return arr.size(); }
	Kind get_kind(int p_index) const override { return sprintf_kind(arr.get(p_index)); }
	int64_t to_int(int p_index) const override { return (long long)arr.get(p_index); }
	double to_real(int p_index) const override { return (double)arr.get(p_index); }
	String to_string(int p_index) const override { return arr.get(p_index); }
	// Lends the stored text without making a String, and null tells the caller to go through
	// to_string instead. The pointer is borrowed, so it is good only while the element stays in
	// place.
	const String *get_text(int p_index) const override {
		const Variant &v = arr.get(p_index);
		return v.get_type() == Variant::STRING ? &v._string_unchecked() : nullptr;
	}
};

// The one value of a format whose second operand is a plain value, read as
// _ArraySprintfValues reads an element, without putting it in an array.
class _OneSprintfValue : public SprintfValues {
	// A reference to the operand itself, which must stay alive and unchanged for the whole format
	// call. evaluate therefore uses this class only for kinds whose conversion runs no outside
	// code.
	const Variant &value;

public:
	explicit _OneSprintfValue(const Variant &p_value) :
			value(p_value) {}
	int size() const override { return 1; }
	// The index is ignored in this and the following readers because size() reports one value;
	// asking for index 0 is the only meaningful call.
	Kind get_kind(int) const override { return sprintf_kind(value); }
	int64_t to_int(int) const override { return (long long)value; }
	double to_real(int) const override { return (double)value; }
	String to_string(int) const override { return value; }
	const String *get_text(int) const override {
		return value.get_type() == Variant::STRING ? &value._string_unchecked() : nullptr;
	}
};

String String::sprintf(const Array &p_values, bool *r_error) const {
	return sprintf(_ArraySprintfValues(p_values), r_error);
}

// The factor is rounded to float first and the product is then formed in float. _v3_scale below
// multiplies in double and rounds once at the end, so the two can differ in the last digit for a
// factor that has no exact float form.
static inline Vector2 _v2_scale(const Vector2 &p_v, double p_s) {
	return p_v * (float)p_s;
}

static inline Vector3 _v3_scale(const Vector3 &p_v, double p_s) {
	return Vector3((float)(p_v.x * p_s), (float)(p_v.y * p_s), (float)(p_v.z * p_s));
}

// There is no check for a zero divisor: floating-point division yields infinities, or NaN for 0 /
// 0, and evaluate still reports the operation as valid.
static inline Vector3 _v3_div(const Vector3 &p_v, double p_s) {
	return Vector3((float)(p_v.x / p_s), (float)(p_v.y / p_s), (float)(p_v.z / p_s));
}

// + - * / on two number kinds (accepted for every pair). Division and
// modulo by an integer zero write their message and clear the flag.
static void _eval_num(Variant::Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// One REAL operand makes the whole operation a double one, so 1 / 2 is 0 but 1 / 2.0 is 0.5.
	// Both operands are read into locals before r_ret is written, since r_ret may be one of them.
	if (p_a.get_type() == Variant::REAL || p_b.get_type() == Variant::REAL) {
		const double a = _num_real(p_a);
		const double b = _num_real(p_b);
		switch (p_op) {
			case Variant::OP_ADD:
				r_ret = a + b;
				return;
			case Variant::OP_SUBTRACT:
				r_ret = a - b;
				return;
			case Variant::OP_MULTIPLY:
				r_ret = a * b;
				return;
			// Only the four arithmetic operators arrive here, so the default is division. A real
			// division by zero is left to the floating-point rules and does not clear r_valid.
			default:
				r_ret = a / b;
				return;
		}
	}
	// Addition, subtraction and multiplication have the same low 32 bits for signed and unsigned
	// operands, so working in uint32_t gives the wrapped signed result without signed overflow.
	const uint32_t a = (uint32_t)_num_int(p_a);
	const uint32_t b = (uint32_t)_num_int(p_b);
	switch (p_op) {
		case Variant::OP_ADD:
			r_ret = _wrap(a + b);
			return;
		case Variant::OP_SUBTRACT:
			r_ret = _wrap(a - b);
			return;
		case Variant::OP_MULTIPLY:
			r_ret = _wrap(a * b);
			return;
		default:
			break;
	}
	// This must come before the zero test: false converts to 0 as well, so the order decides which
	// message is given. The message is placed in r_ret and r_valid is cleared, so callers have to
	// look at the flag before using the result.
	if (p_b.get_type() == Variant::BOOL && !VO::b(p_b)) {
		r_valid = false;
		r_ret = "Division By False";
		return;
	}
	if (b == 0) {
		r_valid = false;
		r_ret = "Division By Zero";
		return;
	}
	const int32_t sa = (int32_t)a;
	const int32_t sb = (int32_t)b;
	// The quotient by -1 is computed as a negation, because the plain signed division would
	// overflow for INT_MIN. For 7 / -1 the value 0 - 7 is 0xFFFFFFF9, which reads back as -7.
	if (sb == -1) {
		r_ret = _wrap(0u - a); // INT_MIN / -1 wraps to INT_MIN
		return;
	}
	// Integer division truncates toward zero, so -7 / 2 gives -3.
	r_ret = sa / sb;
}

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// The flag starts out true and is cleared by each refusal. On a refusal r_ret usually keeps
	// its old value, but division, modulo and mismatched typed arrays also write something into
	// it, so nothing can be concluded from r_ret alone.
	r_valid = true;
	const Type ta = p_a.type;
	const Type tb = p_b.type;

	switch (p_op) {
		case OP_EQUAL:
		case OP_NOT_EQUAL: {
			bool res = false;
			// The comparison writes to a local first, and r_ret is touched only after both
			// operands have been read. OP_NOT_EQUAL is the negation of an accepted answer; a
			// refused pair stays invalid for both operators.
			if (!VO::eq(p_a, p_b, res, 0)) {
				r_valid = false;
				return;
			}
			r_ret = p_op == OP_EQUAL ? res : !res;
			return;
		}
		case OP_LESS:
		case OP_GREATER: {
			bool res = false;
			// Greater-than is less-than with the operands exchanged. The kind rules of less then
			// look at p_b as the left side: [1] < 5 is accepted and false, but [1] > 5 asks
			// less(5, [1]) and is refused.
			const bool ok = p_op == OP_LESS ? VO::less(p_a, p_b, res, 0) : VO::less(p_b, p_a, res, 0);
			if (!ok) {
				r_valid = false;
				return;
			}
			r_ret = res;
			return;
		}
		case OP_LESS_EQUAL:
		case OP_GREATER_EQUAL: {
			bool res = false;
			// a >= b is computed as b <= a and not as the negation of a < b. With a NaN on either
			// side both forms of the operator therefore answer false.
			const bool ok = p_op == OP_LESS_EQUAL ? VO::less_eq(p_a, p_b, res) : VO::less_eq(p_b, p_a, res);
			if (!ok) {
				r_valid = false;
				return;
			}
			r_ret = res;
			return;
		}

		case OP_ADD: {
			// Numbers are handled before the switch on the left kind, so all nine pairings of
			// BOOL, INT and REAL go through one routine. Two booleans add as integers: true + true
			// is 2.
			if (_is_num(ta) && _is_num(tb)) {
				_eval_num(p_op, p_a, p_b, r_ret, r_valid);
				return;
			}
			switch (ta) {
				case STRING:
					if (tb == STRING || tb == NODE_PATH) {
						// A join that could not be made (too long, or out of
						// memory) comes back empty: an invalid operation, so
						// that a script sees it instead of a lost text.
						const String &a = VO::as<String>(p_a);
						String path_text;
						if (tb == NODE_PATH) {
							path_text = String(VO::as<NodePath>(p_b));
						}
						const String &b = tb == STRING ? VO::as<String>(p_b) : path_text;
						String joined = a + b;
						if (joined.empty() && !(a.empty() && b.empty())) {
							r_valid = false;
							return;
						}
						// Handed over, not copied: r_ret may be an operand,
						// and is released only once the join is made.
						Variant result(std::move(joined));
						swap(r_ret, result);
						return;
					}
					break;
				case VECTOR2:
					if (tb == VECTOR2) {
						r_ret = VO::as<Vector2>(p_a) + VO::as<Vector2>(p_b);
						return;
					}
					break;
				case VECTOR3:
					if (tb == VECTOR3) {
						r_ret = VO::as<Vector3>(p_a) + VO::as<Vector3>(p_b);
						return;
					}
					break;
				case ARRAY:
					if (tb == ARRAY) {
						const Array &aa = VO::as<Array>(p_a);
						const Array &ab = VO::as<Array>(p_b);
						// The result is a shared array as soon as one operand is shared. It is
						// built on its own, with p_a's elements at 0 to na - 1 and p_b's after
						// them, and only then stored, so r_ret may be the same variable as either
						// operand.
						Array sum(aa.is_shared() || ab.is_shared());
						const int na = aa.size();
						const int nb = ab.size();
						sum.resize(na + nb);
						for (int i = 0; i < na; i++) {
							sum[i] = aa.get(i);
						}
						for (int i = 0; i < nb; i++) {
							sum[i + na] = ab.get(i);
						}
						r_ret = sum;
						return;
					}
					break;
				case RAW_ARRAY:
				case INT_ARRAY:
				case REAL_ARRAY:
				case STRING_ARRAY:
				case VECTOR2_ARRAY:
				case VECTOR3_ARRAY:
				case COLOR_ARRAY: {
					// Typed arrays join only with their own kind. This refusal also stores 0 in
					// r_ret, unlike the general refusal at the end of this case, which leaves
					// r_ret alone.
					if (ta != tb) {
						r_valid = false;
						r_ret = 0;
						return;
					}
					// The join is built in a separate value and assigned last. With r_ret the same
					// variable as p_b, appending directly into r_ret would overwrite p_b before
					// its elements were read.
					Variant sum = p_a;
					switch (ta) {
						case RAW_ARRAY:
							VO::as<DVector<uint8_t>>(sum).append_array(_dv<uint8_t>(p_b));
							break;
						case INT_ARRAY:
							VO::as<DVector<int>>(sum).append_array(_dv<int>(p_b));
							break;
						case REAL_ARRAY:
							VO::as<DVector<real_t>>(sum).append_array(_dv<real_t>(p_b));
							break;
						case STRING_ARRAY:
							VO::as<DVector<String>>(sum).append_array(_dv<String>(p_b));
							break;
						case VECTOR2_ARRAY:
							VO::as<DVector<Vector2>>(sum).append_array(_dv<Vector2>(p_b));
							break;
						case VECTOR3_ARRAY:
							VO::as<DVector<Vector3>>(sum).append_array(_dv<Vector3>(p_b));
							break;
						default:
							VO::as<DVector<Color>>(sum).append_array(_dv<Color>(p_b));
							break;
					}
					r_ret = sum;
					return;
				}
				default:
					break;
			}
			r_valid = false;
			return;
		}

		case OP_SUBTRACT: {
			if (_is_num(ta) && _is_num(tb)) {
				_eval_num(p_op, p_a, p_b, r_ret, r_valid);
				return;
			}
			if (ta == VECTOR2 && tb == VECTOR2) {
				r_ret = VO::as<Vector2>(p_a) - VO::as<Vector2>(p_b);
				return;
			}
			if (ta == VECTOR3 && tb == VECTOR3) {
				r_ret = VO::as<Vector3>(p_a) - VO::as<Vector3>(p_b);
				return;
			}
			r_valid = false;
			return;
		}

		case OP_MULTIPLY: {
			if (_is_num(ta) && _is_num(tb)) {
				_eval_num(p_op, p_a, p_b, r_ret, r_valid);
				return;
			}
			switch (ta) {
				// A number on the left is paired only with the two vector kinds here, since number
				// pairs are already done. BOOL has no case, so true * vector is refused, while
				// vector * true is accepted below through _is_num.
				case INT:
				case REAL:
					if (tb == VECTOR2) {
						r_ret = _v2_scale(VO::as<Vector2>(p_b), _num_real(p_a));
						return;
					}
					if (tb == VECTOR3) {
						r_ret = _v3_scale(VO::as<Vector3>(p_b), _num_real(p_a));
						return;
					}
					break;
				case VECTOR2:
					if (_is_num(tb)) {
						r_ret = _v2_scale(VO::as<Vector2>(p_a), _num_real(p_b));
						return;
					}
					if (tb == VECTOR2) {
						// Two vectors multiply component by component, not as a dot product: (2,
						// 3) * (4, 5) is (8, 15).
						r_ret = VO::as<Vector2>(p_a) * VO::as<Vector2>(p_b);
						return;
					}
					break;
				case VECTOR3:
					if (_is_num(tb)) {
						r_ret = _v3_scale(VO::as<Vector3>(p_a), _num_real(p_b));
						return;
					}
					if (tb == VECTOR3) {
						r_ret = VO::as<Vector3>(p_a) * VO::as<Vector3>(p_b);
						return;
					}
					break;
				case MATRIX32:
					if (tb == MATRIX32) {
						r_ret = VO::m32(p_a) * VO::m32(p_b);
						return;
					}
					// A matrix or transform on the left with a vector on the right applies it to
					// that vector. The reverse order has no case and is refused, so the order of
					// the operands matters.
					if (tb == VECTOR2) {
						r_ret = VO::m32(p_a).xform(VO::as<Vector2>(p_b));
						return;
					}
					break;
				case MATRIX3:
					if (tb == MATRIX3) {
						r_ret = VO::m3(p_a) * VO::m3(p_b);
						return;
					}
					if (tb == VECTOR3) {
						r_ret = VO::m3(p_a).xform(VO::as<Vector3>(p_b));
						return;
					}
					break;
				case TRANSFORM:
					if (tb == TRANSFORM) {
						r_ret = VO::xf(p_a) * VO::xf(p_b);
						return;
					}
					if (tb == VECTOR3) {
						r_ret = VO::xf(p_a).xform(VO::as<Vector3>(p_b));
						return;
					}
					break;
				default:
					break;
			}
			r_valid = false;
			return;
		}

		case OP_DIVIDE: {
			if (_is_num(ta) && _is_num(tb)) {
				_eval_num(p_op, p_a, p_b, r_ret, r_valid);
				return;
			}
			if (ta == VECTOR2) {
				if (_is_num(tb)) {
					// The divisor is narrowed to float before dividing, whereas the Vector3 case
					// below divides in double through _v3_div. Neither checks for zero, so a zero
					// divisor gives infinities or NaN with the flag still true.
					r_ret = VO::as<Vector2>(p_a) / (float)_num_real(p_b);
					return;
				}
				if (tb == VECTOR2) {
					r_ret = VO::as<Vector2>(p_a) / VO::as<Vector2>(p_b);
					return;
				}
			} else if (ta == VECTOR3) {
				if (_is_num(tb)) {
					r_ret = _v3_div(VO::as<Vector3>(p_a), _num_real(p_b));
					return;
				}
				if (tb == VECTOR3) {
					r_ret = VO::as<Vector3>(p_a) / VO::as<Vector3>(p_b);
					return;
				}
			}
			r_valid = false;
			return;
		}

		case OP_NEGATE: {
			switch (ta) {
				case BOOL:
					// Negating a boolean yields an integer: true becomes -1 and false becomes 0.
					// Logical negation is OP_NOT.
					r_ret = VO::b(p_a) ? -1 : 0;
					return;
				case INT:
					// Subtracting from zero in uint32_t keeps this defined for INT_MIN, which
					// negates to itself.
					r_ret = _wrap(0u - (uint32_t)VO::i(p_a));
					return;
				case REAL:
					r_ret = -VO::r(p_a);
					return;
				case VECTOR2:
					r_ret = -VO::as<Vector2>(p_a);
					return;
				case VECTOR3:
					r_ret = -VO::as<Vector3>(p_a);
					return;
				case PLANE: {
					const Plane &p = VO::as<Plane>(p_a);
					r_ret = Plane(-p.normal, -p.d);
					return;
				}
				case QUAT: {
					const Quat &q = VO::as<Quat>(p_a);
					r_ret = Quat(-q.x, -q.y, -q.z, -q.w);
					return;
				}
				default:
					r_valid = false;
					return;
			}
		}

		case OP_MODULO: {
			// Integer modulo wants INT on both sides; a BOOL or REAL operand is refused. The sign
			// follows the left operand, so -7 % 3 gives -1.
			if (ta == INT && tb == INT) {
				const int32_t a = VO::i(p_a);
				const int32_t b = VO::i(p_b);
				if (b == 0) {
					r_valid = false;
					r_ret = "Division By Zero";
					return;
				}
				r_ret = b == -1 ? 0 : a % b; // INT_MIN % -1 has no 32-bit quotient
				return;
			}
			// With a string on the left, % is formatting. An array on the right supplies the list
			// of values, so a single value that is itself an array has to be wrapped in another
			// array.
			if (ta == STRING) {
				const String &fmt = VO::as<String>(p_a);
				bool error = false;
				String text;
				if (tb == ARRAY) {
					text = fmt.sprintf(VO::as<Array>(p_b), &error);
				} else if (tb == INT || tb == REAL || tb == STRING || tb == BOOL || tb == NIL) {
					// Read where it lies: converting these runs no code that
					// could change or drop it meanwhile.
					text = fmt.sprintf(_OneSprintfValue(p_b), &error);
				} else {
					// Other kinds are copied into a one-element array for the duration of the
					// call. Converting them to text may run outside code, and the array keeps the
					// argument held even if that code changes the operand.
					Array args(false);
					args.push_back(p_b);
					text = fmt.sprintf(args, &error);
				}
				// The text is stored even when formatting failed, and r_valid then reports the
				// failure. The swap also leaves the old content of r_ret alive until the end of
				// the block, which matters when r_ret is one of the operands.
				Variant result(std::move(text));
				swap(r_ret, result);
				r_valid = !error;
				return;
			}
			r_valid = false;
			return;
		}

		case OP_STRING_CONCAT:
			// Both operands are converted to text whatever their kind, so this operator has no
			// refusal of its own. The sum is complete before r_ret is replaced.
			r_ret = String(p_a) + String(p_b);
			return;

		case OP_SHIFT_LEFT:
		case OP_SHIFT_RIGHT:
		case OP_BIT_AND:
		case OP_BIT_OR:
		case OP_BIT_XOR: {
			if (ta != INT || tb != INT) {
				r_valid = false;
				return;
			}
			const uint32_t a = (uint32_t)VO::i(p_a);
			const uint32_t b = (uint32_t)VO::i(p_b);
			switch (p_op) {
				case OP_SHIFT_LEFT:
					// Masking the count keeps it within 0 to 31, since a shift by the full width
					// or more is undefined. 1 << 33 therefore equals 1 << 1, which is 2.
					r_ret = _wrap(a << (b & 31));
					return;
				case OP_SHIFT_RIGHT: {
					// Arithmetic shift: the sign bit is copied in.
					const uint32_t s = b & 31;
					uint32_t v = a >> s;
					// Fills the vacated high bits for a negative value. For -8 >> 1 the logical
					// shift gives 0x7FFFFFFC, the mask adds 0x80000000, and 0xFFFFFFFC is -4.
					if ((a & 0x80000000u) && s) {
						v |= ~(0xFFFFFFFFu >> s);
					}
					r_ret = _wrap(v);
					return;
				}
				case OP_BIT_AND:
					r_ret = _wrap(a & b);
					return;
				case OP_BIT_OR:
					r_ret = _wrap(a | b);
					return;
				default:
					r_ret = _wrap(a ^ b);
					return;
			}
		}
		case OP_BIT_NEGATE:
			if (ta != INT) {
				r_valid = false;
				return;
			}
			r_ret = _wrap(~(uint32_t)VO::i(p_a));
			return;

		case OP_AND:
		case OP_OR:
		case OP_XOR: {
			// Both operands are already evaluated and both must have a truth value. There is no
			// short circuit: false and a vector is refused, although the left side alone would
			// settle the answer.
			bool valid = true;
			const bool l = p_a.booleanize(valid);
			if (!valid) {
				r_valid = false;
				return;
			}
			const bool r = p_b.booleanize(valid);
			if (!valid) {
				r_valid = false;
				return;
			}
			r_ret = p_op == OP_AND ? (l && r) : (p_op == OP_OR ? (l || r) : (l != r));
			return;
		}
		case OP_NOT: {
			bool valid = true;
			const bool l = p_a.booleanize(valid);
			if (!valid) {
				r_valid = false;
				return;
			}
			r_ret = !l;
			return;
		}

		case OP_IN: {
			// The container is the right operand, so the call is turned round: "a in b" asks b
			// whether it holds a. The answer goes through a local, so the operands are no longer
			// needed when r_ret is written.
			const bool res = p_b.in(p_a, &r_valid);
			r_ret = res;
			return;
		}

		case OP_MAX:
			// OP_MAX is the number of operators and not an operator, so arriving here is a
			// caller's mistake.
			r_valid = false;
			FAIL_NOW();

		default:
			r_valid = false;
			return;
	}
}

String Variant::get_operator_name(Operator p_op) {
	// Indexed directly by operator number, so the texts must stay in the order of the Operator
	// enum. A new operator needs its text at the matching position, because the array is sized by
	// OP_MAX and an entry left out would be null.
	static const char *names[OP_MAX] = {
		"==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "- (negation)", "%", "..",
		"<<", ">>", "&", "|", "^", "~", "and", "or", "xor", "not", "in"
	};
	CHECK_INDEX_V(p_op, OP_MAX, "");
	return names[p_op];
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Truth values and membership

bool Variant::booleanize(bool &r_valid) const {
	r_valid = true;
	// Decides by content for the simple kinds. A string is true when it is not empty, so "0" and
	// "false" are both true. Vectors, arrays, dictionaries and the remaining kinds have no truth
	// value and clear the flag.
	switch (type) {
		case NIL:
			return false;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int != 0;
		case REAL:
			return _data._real != 0.0;
		case STRING:
			return _as<String>()->length() != 0;
		case NODE_PATH:
			return *_as<NodePath>() != NodePath();
		case _RID:
			return _as<RID>()->get_id() != 0;
		case OBJECT:
			// Looks only at whether a pointer is stored, not at whether the object still exists.
			return _get_obj().obj != nullptr;
		default:
			r_valid = false;
			return false;
	}
}

Variant::operator bool() const {
	// The validity flag is dropped here, so a kind without a truth value converts to false: a
	// non-empty array is false in this conversion. Use booleanize directly where that difference
	// matters.
	bool valid = false;
	return booleanize(valid);
}

template <class T, class Eq>
static bool _dvector_has(const DVector<T> &p_arr, Eq p_eq) {
	// The sought value is captured in p_eq, so each element kind can bring its own comparison. An
	// empty array answers before a read handle is opened, and the search stops at the first match.
	const int n = p_arr.size();
	if (n == 0) {
		return false;
	}
	typename DVector<T>::Read r = p_arr.read();
	for (int i = 0; i < n; i++) {
		if (p_eq(r[i])) {
			return true;
		}
	}
	return false;
}

bool Variant::in(const Variant &p_index, bool *r_valid) const {
	if (r_valid) {
		*r_valid = true;
	}
	// The flag separates "not contained" from "cannot be asked". The cases that can answer return
	// directly, and those that break out reach the end, where the flag is cleared.
	const Type ti = p_index.type;
	switch (type) {
		case STRING:
			if (ti == STRING) {
				// Substring search: the empty-handed result -1 is the only "no", so a match at
				// position 0 counts.
				return _as<String>()->find(*p_index._as<String>(), 0) != -1;
			}
			break;
		case OBJECT: {
			Object *obj = _get_object_checked();
			// A missing object leaves through the refusal at the end, so the flag is cleared
			// instead of reporting a plain "no".
			if (!obj) {
				break;
			}
			// Membership for an object means that reading the property succeeds. The value read is
			// thrown away, so a property that holds Nil is still present, and any getter behind it
			// does run.
			bool valid = false;
			if (ti == STRING) {
				obj->get(StringName(*p_index._as<String>()), &valid);
			} else {
				obj->getvar(p_index, &valid);
			}
			return valid;
		}
		case DICTIONARY:
			return _as<Dictionary>()->has(p_index);
		case ARRAY: {
			const Array &arr = *_as<Array>();
			for (int i = 0; i < arr.size(); i++) {
				if (arr.get(i) == p_index) {
					return true;
				}
			}
			return false;
		}
		case RAW_ARRAY:
			if (ti == INT || ti == REAL) {
				// A real number is truncated before the search, so 2.7 finds a stored 2. The bytes
				// are widened to int for the comparison, so 256 matches nothing rather than
				// wrapping to 0.
				const int v = p_index;
				return _dvector_has(*_as<DVector<uint8_t>>(), [v](uint8_t e) { return (int)e == v; });
			}
			break;
		case INT_ARRAY:
			if (ti == INT || ti == REAL) {
				const int v = p_index;
				return _dvector_has(*_as<DVector<int>>(), [v](int e) { return e == v; });
			}
			break;
		case REAL_ARRAY:
			if (ti == INT || ti == REAL) {
				// Both sides are compared in the element type, so a sought 0.1 is first rounded
				// the way the stored elements were.
				const real_t v = p_index;
				return _dvector_has(*_as<DVector<real_t>>(), [v](real_t e) { return e == v; });
			}
			break;
		case STRING_ARRAY:
			if (ti == STRING) {
				// Captured by reference to avoid copying the text. That is sound because the
				// search finishes before p_index can go away.
				const String &v = *p_index._as<String>();
				return _dvector_has(*_as<DVector<String>>(), [&v](const String &e) { return e == v; });
			}
			break;
		case VECTOR2_ARRAY:
			if (ti == VECTOR2) {
				const Vector2 v = *p_index._as<Vector2>();
				return _dvector_has(*_as<DVector<Vector2>>(), [v](const Vector2 &e) { return _v2_eq(e, v); });
			}
			break;
		case VECTOR3_ARRAY:
			if (ti == VECTOR3) {
				const Vector3 v = *p_index._as<Vector3>();
				return _dvector_has(*_as<DVector<Vector3>>(), [v](const Vector3 &e) { return _v3_eq(e, v); });
			}
			break;
		case COLOR_ARRAY:
			if (ti == COLOR) {
				const Color v = *p_index._as<Color>();
				return _dvector_has(*_as<DVector<Color>>(), [v](const Color &e) { return _col_eq(e, v); });
			}
			break;
		default:
			break;
	}
	if (r_valid) {
		*r_valid = false;
	}
	return false;
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Container comparisons and hash

bool Variant::_equal_same_kind(const Variant &p_variant) const {
	// Dictionary keys: strings decided without the operator table.
	if (type == STRING) {
		// The other value is read as a String without a check, so callers must pass two values of
		// the same kind. This is the precondition the hash lookup has to keep.
		return *_as<String>() == *p_variant._as<String>();
	}
	bool res = false;
	// A kind that has no equality counts as different, so such a pair never matches as a key.
	if (!VO::eq(*this, p_variant, res, 0)) {
		return false;
	}
	return res;
}

bool Variant::operator<(const Variant &p_variant) const {
	// Starts the nesting depth at 0; the array order passes larger depths down by itself. Being
	// defined for every pair of kinds, this is usable for sorting mixed values, where OP_LESS may
	// refuse.
	return VO::variant_less(*this, p_variant, 0);
}

static inline uint32_t _h(uint32_t p_h, uint32_t p_w) {
	// One mixing step in wrapping 32-bit arithmetic: _h(5381, 7) is 177580. The running value is
	// multiplied before the word is added, so the order of the calls is part of the hash.
	return p_h * 33 + p_w;
}

// The word a float component adds to a hash. Equal values must hash alike:
// -0.0 == 0.0, so every zero enters as the bits of +0.0. A NaN equals
// nothing, itself included, so no equality binds its hash; every NaN enters
// as the one quiet NaN 0x7FC00000, so that a NaN's hash does not depend on
// the payload bits the computation that made it happened to leave.
static inline uint32_t _fbits(float p_f) {
	if (p_f == 0.0f) {
		return 0;
	}
	if (p_f != p_f) {
		return 0x7FC00000;
	}
	// Copying the bytes is the well-defined way to read a float's bit pattern; a pointer cast
	// would break the aliasing rules.
	uint32_t u;
	memcpy(&u, &p_f, 4);
	return u;
}

static inline uint32_t _hv2(uint32_t h, const Vector2 &v) {
	// Components enter through _fbits so that vectors which compare equal, such as (0, 1) and
	// (-0.0, 1), get the same hash.
	return _h(_h(h, _fbits(v.x)), _fbits(v.y));
}

static inline uint32_t _hv3(uint32_t h, const Vector3 &v) {
	return _h(_h(_h(h, _fbits(v.x)), _fbits(v.y)), _fbits(v.z));
}

static uint32_t _hbytes(uint32_t h, const uint8_t *p_bytes, size_t p_len) {
	for (size_t i = 0; i < p_len; i++) {
		h = _h(h, p_bytes[i]);
	}
	return h;
}

// The modifier flags as one word: shift, alt, control, meta in bits 0-3.
static inline uint32_t _hmod(const InputModifierState &p_mod) {
	// Each flag is reduced to its own bit, so shift with control gives 1 | 4 = 5 and no two
	// combinations share a word.
	return (p_mod.shift ? 1 : 0) | (p_mod.alt ? 2 : 0) | (p_mod.control ? 4 : 0) | (p_mod.meta ? 8 : 0);
}

static inline uint32_t _hmouse(uint32_t h, const InputEventMouse &p_m) {
	// The part common to mouse motion and mouse button events; _hevent adds what is particular to
	// each type afterwards.
	h = _h(_h(h, _hmod(p_m.mod)), (uint32_t)p_m.button_mask);
	h = _h(_h(h, (uint32_t)p_m.x), (uint32_t)p_m.y);
	return _h(_h(h, (uint32_t)p_m.global_x), (uint32_t)p_m.global_y);
}

// Over exactly the fields InputEvent::operator== compares (type, device, ID
// and the group of the type), not the record's bytes: the other groups of the
// union keep whatever they held before the type was last set, and two events
// that compare equal must hash alike.
static uint32_t _hevent(const InputEvent &p_e) {
	uint32_t h = _h(_h(_h(5381, (uint32_t)p_e.type), (uint32_t)p_e.device), p_e.ID);
	// Only the group that belongs to the current type may be read. A field added to the event's
	// equality has to be added here too, and one that equality ignores must stay out, or equal
	// events would land on different hashes.
	switch (p_e.type) {
		case InputEvent::KEY:
			h = _h(_h(h, _hmod(p_e.key.mod)), p_e.key.pressed ? 1 : 0);
			h = _h(_h(h, p_e.key.scancode), p_e.key.unicode);
			return _h(h, p_e.key.echo ? 1 : 0);
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &m = p_e.mouse_motion;
			h = _h(_h(_hmouse(h, m), (uint32_t)m.relative_x), (uint32_t)m.relative_y);
			return _h(_h(h, _fbits(m.speed_x)), _fbits(m.speed_y));
		}
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &m = p_e.mouse_button;
			h = _h(_hmouse(h, m), (uint32_t)m.button_index);
			return _h(_h(h, m.pressed ? 1 : 0), m.doubleclick ? 1 : 0);
		}
		case InputEvent::JOYSTICK_MOTION:
			return _h(_h(h, (uint32_t)p_e.joy_motion.axis), _fbits(p_e.joy_motion.axis_value));
		case InputEvent::JOYSTICK_BUTTON:
			h = _h(h, (uint32_t)p_e.joy_button.button_index);
			return _h(_h(h, p_e.joy_button.pressed ? 1 : 0), _fbits(p_e.joy_button.pressure));
		case InputEvent::SCREEN_TOUCH: {
			const InputEventScreenTouch &t = p_e.screen_touch;
			h = _h(_h(_h(h, (uint32_t)t.index), (uint32_t)t.x), (uint32_t)t.y);
			return _h(h, t.pressed ? 1 : 0);
		}
		case InputEvent::SCREEN_DRAG: {
			const InputEventScreenDrag &d = p_e.screen_drag;
			h = _h(_h(_h(h, (uint32_t)d.index), (uint32_t)d.x), (uint32_t)d.y);
			h = _h(_h(h, (uint32_t)d.relative_x), (uint32_t)d.relative_y);
			return _h(_h(h, _fbits(d.speed_x)), _fbits(d.speed_y));
		}
		case InputEvent::ACTION:
			return _h(_h(h, (uint32_t)p_e.action.action), p_e.action.pressed ? 1 : 0);
		// A type without fields of its own, or one out of range, is fully described by type,
		// device and ID.
		default:
			return h;
	}
}

uint32_t Variant::_hash_other() const {
	// Dictionary keys: strings hashed without the kind switch.
	if (type == STRING) {
		// Gives the same value as the STRING case of VO::hash; the two must stay in step, since
		// either path can hash a string key.
		return _as<String>()->hash();
	}
	return VO::hash(*this, 0);
}

// The 5381 family starts like djb2; the matrix, box and most typed-array
// kinds start at 5831 (not 5381). A container nested past the depth limit
// hashes to 0.
uint32_t _VariantOp::hash(const Variant &p_v, int p_depth) {
	switch (p_v.get_type()) {
		case Variant::NIL:
		// All images share one hash value. Equal images therefore still hash alike, at the price
		// of collisions among different ones.
		case Variant::IMAGE:
			return 0;
		case Variant::BOOL:
			return b(p_v) ? 1 : 0;
		case Variant::INT:
			return (uint32_t)i(p_v);
		case Variant::REAL:
			// Hashed as a float, so two doubles that differ only beyond float precision share a
			// hash. That is a collision and not an error, because equality still compares the full
			// doubles.
			return _fbits((float)r(p_v));
		case Variant::STRING:
			return as<String>(p_v).hash();
		case Variant::NODE_PATH:
			return as<NodePath>(p_v).hash();
		case Variant::VECTOR2:
			return _hv2(5381, as<Vector2>(p_v));
		case Variant::RECT2:
			return _hv2(_hv2(5381, as<Rect2>(p_v).pos), as<Rect2>(p_v).size);
		case Variant::VECTOR3:
			return _hv3(5381, as<Vector3>(p_v));
		case Variant::PLANE:
			return _h(_hv3(5381, as<Plane>(p_v).normal), _fbits(as<Plane>(p_v).d));
		case Variant::QUAT: {
			const Quat &q = as<Quat>(p_v);
			return _h(_h(_h(_h(5381, _fbits(q.x)), _fbits(q.y)), _fbits(q.z)), _fbits(q.w));
		}
		case Variant::COLOR: {
			const Color &c = as<Color>(p_v);
			return _h(_h(_h(_h(5381, _fbits(c.r)), _fbits(c.g)), _fbits(c.b)), _fbits(c.a));
		}
		case Variant::MATRIX32: {
			uint32_t h = 5831;
			for (int k = 0; k < 3; k++) {
				h = _hv2(h, m32(p_v).cols[k]);
			}
			return h;
		}
		case Variant::_AABB: {
			const AABB &bb = aabb(p_v);
			uint32_t h = 5831;
			// Position and size are interleaved axis by axis: pos x, size x, pos y, size y, and so
			// on. The order has no meaning beyond being fixed.
			for (int k = 0; k < 3; k++) {
				h = _h(h, _fbits(bb.pos[k]));
				h = _h(h, _fbits(bb.size[k]));
			}
			return h;
		}
		case Variant::MATRIX3: {
			uint32_t h = 5831;
			for (int k = 0; k < 3; k++) {
				h = _hv3(h, m3(p_v).rows[k]);
			}
			return h;
		}
		case Variant::TRANSFORM: {
			const Transform &t = xf(p_v);
			uint32_t h = 5831;
			for (int k = 0; k < 3; k++) {
				h = _hv3(h, t.basis.rows[k]);
				h = _h(h, _fbits(t.origin[k]));
			}
			return h;
		}
		case Variant::_RID:
			return _h(5381, as<RID>(p_v).get_id());
		case Variant::OBJECT:
			// Hashes the low 32 bits of the address, which matches equality by identity. The value
			// differs between runs, so it must not be stored.
			return _h(5381, (uint32_t)(uintptr_t)obj(p_v).obj);
		case Variant::INPUT_EVENT:
			return _hevent(ie(p_v));
		case Variant::DICTIONARY:
			return as<Dictionary>(p_v).hash();
		case Variant::ARRAY: {
			// Matches the depth guard in eq and keeps an array that contains itself from recursing
			// without end.
			if (p_depth >= Variant::MAX_RECURSION_DEPTH) {
				return 0;
			}
			const Array &arr = as<Array>(p_v);
			uint32_t h = 177573;
			for (int k = 0; k < arr.size(); k++) {
				// Even an element that hashes to 0 changes the result, because the running value
				// is still multiplied by 33. An array holding one Nil therefore differs from an
				// empty one.
				h = _h(h, hash(arr.get(k), p_depth + 1));
			}
			return h;
		}
		case Variant::RAW_ARRAY: {
			const DVector<uint8_t> &arr = _dv<uint8_t>(p_v);
			// An empty array returns the start value, the same as feeding in no bytes, without
			// opening a read handle.
			if (arr.size() == 0) {
				return 5381;
			}
			DVector<uint8_t>::Read rd = arr.read();
			return _hbytes(5381, rd.ptr(), arr.size());
		}
		case Variant::INT_ARRAY: {
			const DVector<int> &arr = _dv<int>(p_v);
			if (arr.size() == 0) {
				return 5381;
			}
			DVector<int>::Read rd = arr.read();
			uint32_t h = 5381;
			for (int k = 0; k < arr.size(); k++) {
				const uint32_t w = (uint32_t)rd[k];
				// Each element enters as four bytes, lowest first: 0x01020304 adds 4, 3, 2, 1.
				// Taking them out with shifts gives the same hash on machines of either byte
				// order.
				for (int s = 0; s < 32; s += 8) {
					h = _h(h, (w >> s) & 0xFF);
				}
			}
			return h;
		}
		case Variant::REAL_ARRAY: {
			const DVector<real_t> &arr = _dv<real_t>(p_v);
			if (arr.size() == 0) {
				return 5381;
			}
			DVector<real_t>::Read rd = arr.read();
			uint32_t h = 5381;
			for (int k = 0; k < arr.size(); k++) {
				// Goes through _fbits before being split into bytes. Hashing the raw storage would
				// separate arrays that differ only in 0.0 and -0.0, which compare equal.
				const uint32_t w = _fbits(rd[k]);
				for (int s = 0; s < 32; s += 8) {
					h = _h(h, (w >> s) & 0xFF);
				}
			}
			return h;
		}
		case Variant::STRING_ARRAY: {
			const DVector<String> &arr = _dv<String>(p_v);
			uint32_t h = 5831;
			if (arr.size() == 0) {
				return h;
			}
			DVector<String>::Read rd = arr.read();
			for (int k = 0; k < arr.size(); k++) {
				h = _h(h, rd[k].hash());
			}
			return h;
		}
		case Variant::VECTOR2_ARRAY: {
			const DVector<Vector2> &arr = _dv<Vector2>(p_v);
			uint32_t h = 5831;
			if (arr.size() == 0) {
				return h;
			}
			DVector<Vector2>::Read rd = arr.read();
			for (int k = 0; k < arr.size(); k++) {
				h = _hv2(h, rd[k]);
			}
			return h;
		}
		case Variant::VECTOR3_ARRAY: {
			const DVector<Vector3> &arr = _dv<Vector3>(p_v);
			uint32_t h = 5831;
			if (arr.size() == 0) {
				return h;
			}
			DVector<Vector3>::Read rd = arr.read();
			for (int k = 0; k < arr.size(); k++) {
				h = _hv3(h, rd[k]);
			}
			return h;
		}
		case Variant::COLOR_ARRAY: {
			const DVector<Color> &arr = _dv<Color>(p_v);
			uint32_t h = 5831;
			if (arr.size() == 0) {
				return h;
			}
			DVector<Color>::Read rd = arr.read();
			for (int k = 0; k < arr.size(); k++) {
				const Color &c = rd[k];
				h = _h(_h(_h(_h(h, _fbits(c.r)), _fbits(c.g)), _fbits(c.b)), _fbits(c.a));
			}
			return h;
		}
		default:
			return 0;
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Indexed and named access
//
// A key of kind int or float is an index (a float truncates toward zero);
// negative indices are refused. A key of kind String is a member name,
// compared exactly. Everything refused is silent: the flag stays false, a
// read gives Nil and a write changes nothing.

static inline bool _is_index(const Variant &p_key) {
	return p_key.get_type() == Variant::INT || p_key.get_type() == Variant::REAL;
}

// An index within 0..p_size-1, or -1.
static inline int _index(const Variant &p_key, int p_size) {
	if (!_is_index(p_key)) {
		return -1;
	}
	// The conversion comes before the range check, so 1.9 selects element 1 and -0.5 truncates to
	// 0 and is accepted, while -1 is refused. With a size of 0 every key gives -1.
	const int idx = p_key;
	return (idx >= 0 && idx < p_size) ? idx : -1;
}

template <class T>
static Variant _dvector_get(const DVector<T> &p_arr, const Variant &p_key, bool *r_valid) {
	// The caller has already set the flag to false, so the refusal leaves it alone and only
	// success writes it. The element is returned as a new Variant, so changing it does not alter
	// the array.
	const int idx = _index(p_key, p_arr.size());
	if (idx < 0) {
		return Variant();
	}
	if (r_valid) {
		*r_valid = true;
	}
	return Variant(p_arr[idx]);
}

// Members of the built-in value kinds by name. Each kind lists the names it
// answers to; a String key finds its member by text, get_named and set_named
// by the identity of the interned name (no text is built or compared).
enum _VariantMember : uint8_t {
	// The values index _vm_texts and _vm_names, so all three must list the members in the same
	// order. X, Y and Z must also stay consecutive, because the accessors compute an axis as
	// p_member - _VM_X.
	_VM_X,
	_VM_Y,
	_VM_Z,
	_VM_W,
	_VM_WIDTH,
	_VM_HEIGHT,
	_VM_POS,
	_VM_SIZE,
	_VM_END,
	_VM_O,
	_VM_D,
	_VM_NORMAL,
	_VM_BASIS,
	_VM_ORIGIN,
	_VM_R,
	_VM_G,
	_VM_B,
	_VM_A,
	_VM_H,
	_VM_S,
	_VM_V,
	_VM_MAX
};

static const char *const _vm_texts[_VM_MAX] = { "x", "y", "z", "w", "width", "height", "pos", "size", "end", "o", "d",
	"normal", "basis", "origin", "r", "g", "b", "a", "h", "s", "v" };

// The interned counterparts of _vm_texts, position by position. They let get_named and set_named
// compare names by identity.
static StaticStringName _vm_names[_VM_MAX] = { StaticStringName("x"), StaticStringName("y"), StaticStringName("z"),
	StaticStringName("w"), StaticStringName("width"), StaticStringName("height"), StaticStringName("pos"),
	StaticStringName("size"), StaticStringName("end"), StaticStringName("o"), StaticStringName("d"),
	StaticStringName("normal"), StaticStringName("basis"), StaticStringName("origin"), StaticStringName("r"),
	StaticStringName("g"), StaticStringName("b"), StaticStringName("a"), StaticStringName("h"),
	StaticStringName("s"), StaticStringName("v") };

struct _VariantMemberList {
	// How many entries of ids are in use. The searches stop there, and the unused tail is zero,
	// which would otherwise read as _VM_X.
	uint8_t count;
	// Room for the longest list, the seven names of a color. A kind with more members needs a
	// larger array.
	uint8_t ids[7];
};

static const _VariantMemberList _vm_vector2 = { 4, { _VM_X, _VM_Y, _VM_WIDTH, _VM_HEIGHT } };
static const _VariantMemberList _vm_rect = { 3, { _VM_POS, _VM_SIZE, _VM_END } };
static const _VariantMemberList _vm_xyz = { 3, { _VM_X, _VM_Y, _VM_Z } };
static const _VariantMemberList _vm_matrix32 = { 3, { _VM_X, _VM_Y, _VM_O } };
static const _VariantMemberList _vm_plane = { 5, { _VM_X, _VM_Y, _VM_Z, _VM_D, _VM_NORMAL } };
static const _VariantMemberList _vm_quat = { 4, { _VM_X, _VM_Y, _VM_Z, _VM_W } };
static const _VariantMemberList _vm_transform = { 2, { _VM_BASIS, _VM_ORIGIN } };
static const _VariantMemberList _vm_color = { 7, { _VM_R, _VM_G, _VM_B, _VM_A, _VM_H, _VM_S, _VM_V } };

// The names a kind answers to, or null for a kind without named members.
static inline const _VariantMemberList *_members_of(Variant::Type p_type) {
	// Kinds whose members have the same names share a list: the rectangle and the box, and the
	// vector and the 3x3 matrix. Only the names are shared; _get_member and _set_member give them
	// their meaning for each kind.
	switch (p_type) {
		case Variant::VECTOR2:
			return &_vm_vector2;
		case Variant::RECT2:
		case Variant::_AABB:
			return &_vm_rect;
		case Variant::VECTOR3:
		case Variant::MATRIX3:
			return &_vm_xyz;
		case Variant::MATRIX32:
			return &_vm_matrix32;
		case Variant::PLANE:
			return &_vm_plane;
		case Variant::QUAT:
			return &_vm_quat;
		case Variant::TRANSFORM:
			return &_vm_transform;
		case Variant::COLOR:
			return &_vm_color;
		default:
			return nullptr;
	}
}

// The member p_name names, or -1. The empty name is never a member (a
// static name not made yet is empty too).
static inline int _member_by_name(const _VariantMemberList &p_list, const StringName &p_name) {
	// Without this test an empty name would match any table entry that has not been made yet,
	// since both have a null pointer.
	if (!p_name.data_unique_pointer()) {
		return -1;
	}
	for (int i = 0; i < p_list.count; i++) {
		if (_vm_names[p_list.ids[i]].get() == p_name) {
			return p_list.ids[i];
		}
	}
	return -1;
}

static int _member_by_text(const _VariantMemberList &p_list, const String &p_text) {
	for (int i = 0; i < p_list.count; i++) {
		if (p_text == _vm_texts[p_list.ids[i]]) {
			return p_list.ids[i];
		}
	}
	return -1;
}

// Member p_member of p_v, one its kind lists.
static Variant _get_member(const Variant &p_v, int p_member) {
	// Expects a member from the list of this very kind. The branches finish with an unconditional
	// else, so a foreign member would not be refused but read as some other component.
	switch (p_v.get_type()) {
		case Variant::VECTOR2: {
			const Vector2 &v = VO::as<Vector2>(p_v);
			// Width and height are second names for x and y, so both pairs read the same storage.
			return (p_member == _VM_X || p_member == _VM_WIDTH) ? v.x : v.y;
		}
		case Variant::RECT2: {
			const Rect2 &r = VO::as<Rect2>(p_v);
			// The end is not stored but computed: position (10, 10) with size (20, 15) gives (30,
			// 25).
			return p_member == _VM_POS ? r.pos : (p_member == _VM_SIZE ? r.size : r.pos + r.size);
		}
		case Variant::VECTOR3:
			return VO::as<Vector3>(p_v)[p_member - _VM_X];
		case Variant::MATRIX32:
			// The third column goes by the name o, so it is mapped explicitly; x and y give
			// columns 0 and 1.
			return VO::m32(p_v).cols[p_member == _VM_O ? 2 : p_member - _VM_X];
		case Variant::PLANE: {
			const Plane &p = VO::as<Plane>(p_v);
			if (p_member == _VM_D) {
				return p.d;
			}
			if (p_member == _VM_NORMAL) {
				return p.normal;
			}
			return p.normal[p_member - _VM_X];
		}
		case Variant::QUAT: {
			const Quat &q = VO::as<Quat>(p_v);
			return p_member == _VM_X ? q.x : (p_member == _VM_Y ? q.y : (p_member == _VM_Z ? q.z : q.w));
		}
		case Variant::_AABB: {
			const AABB &b = VO::aabb(p_v);
			return p_member == _VM_POS ? b.pos : (p_member == _VM_SIZE ? b.size : b.pos + b.size);
		}
		case Variant::MATRIX3: {
			const Matrix3 &m = VO::m3(p_v);
			const int idx = p_member - _VM_X;
			// The matrix is stored by rows, but the members x, y and z are its columns, so one
			// component is gathered from each row. For y this is rows[0][1], rows[1][1],
			// rows[2][1].
			return Vector3(m.rows[0][idx], m.rows[1][idx], m.rows[2][idx]);
		}
		case Variant::TRANSFORM: {
			const Transform &t = VO::xf(p_v);
			return p_member == _VM_BASIS ? Variant(t.basis) : Variant(t.origin);
		}
		case Variant::COLOR: {
			const Color &c = VO::as<Color>(p_v);
			switch (p_member) {
				case _VM_R:
					return c.r;
				case _VM_G:
					return c.g;
				case _VM_B:
					return c.b;
				case _VM_A:
					return c.a;
				case _VM_H:
					// Hue, saturation and value are derived from the stored red, green and blue on
					// each read.
					return c.get_h();
				case _VM_S:
					return c.get_s();
				default:
					return c.get_v();
			}
		}
		default:
			return Variant();
	}
}

static inline bool _is_num_value(const Variant &p_v) {
	return p_v.get_type() == Variant::INT || p_v.get_type() == Variant::REAL;
}

// Writes member p_member of p_v (one its kind lists); false when the value
// is of a kind the member does not take, and then nothing changes.
static bool _set_member(Variant &p_v, int p_member, const Variant &p_value) {
	const Variant::Type tv = p_value.get_type();
	// The kind of the new value is checked before a reference is written through, so a refusal
	// leaves the target as it was. The caller turns the returned bool into the validity flag.
	switch (p_v.get_type()) {
		case Variant::VECTOR2: {
			if (!_is_num_value(p_value)) {
				return false;
			}
			Vector2 &v = VO::as<Vector2>(p_v);
			((p_member == _VM_X || p_member == _VM_WIDTH) ? v.x : v.y) = (float)p_value;
			return true;
		}
		case Variant::RECT2: {
			if (tv != Variant::VECTOR2) {
				return false;
			}
			Rect2 &r = VO::as<Rect2>(p_v);
			const Vector2 v = p_value;
			if (p_member == _VM_POS) {
				r.pos = v;
			} else if (p_member == _VM_SIZE) {
				r.size = v;
			} else {
				// Writing the end moves the far corner and keeps the position: with position (10,
				// 10), an end of (30, 25) sets the size to (20, 15). Writing the position keeps
				// the size, so the end then moves along.
				r.size = v - r.pos;
			}
			return true;
		}
		case Variant::VECTOR3: {
			if (!_is_num_value(p_value)) {
				return false;
			}
			VO::as<Vector3>(p_v)[p_member - _VM_X] = (float)p_value;
			return true;
		}
		case Variant::MATRIX32: {
			if (tv != Variant::VECTOR2) {
				return false;
			}
			VO::m32(p_v).cols[p_member == _VM_O ? 2 : p_member - _VM_X] = p_value;
			return true;
		}
		case Variant::PLANE: {
			Plane &p = VO::as<Plane>(p_v);
			if (p_member == _VM_D) {
				p.d = (float)p_value;
				return true;
			}
			if (p_member == _VM_NORMAL) {
				if (tv != Variant::VECTOR3) {
					return false;
				}
				p.normal = p_value;
				return true;
			}
			if (!_is_num_value(p_value)) {
				return false;
			}
			p.normal[p_member - _VM_X] = (float)p_value;
			return true;
		}
		case Variant::QUAT: {
			if (!_is_num_value(p_value)) {
				return false;
			}
			Quat &q = VO::as<Quat>(p_v);
			(p_member == _VM_X ? q.x : (p_member == _VM_Y ? q.y : (p_member == _VM_Z ? q.z : q.w))) = (float)p_value;
			return true;
		}
		case Variant::_AABB: {
			if (tv != Variant::VECTOR3) {
				return false;
			}
			AABB &b = VO::aabb(p_v);
			const Vector3 v = p_value;
			if (p_member == _VM_POS) {
				b.pos = v;
			} else if (p_member == _VM_SIZE) {
				b.size = v;
			} else {
				b.size = v - b.pos;
			}
			return true;
		}
		case Variant::MATRIX3: {
			if (tv != Variant::VECTOR3) {
				return false;
			}
			Matrix3 &m = VO::m3(p_v);
			const int idx = p_member - _VM_X;
			// Copied out before the rows are written; its three components go into one column, the
			// mirror image of the read in _get_member.
			const Vector3 v = p_value;
			m.rows[0][idx] = v.x;
			m.rows[1][idx] = v.y;
			m.rows[2][idx] = v.z;
			return true;
		}
		case Variant::TRANSFORM: {
			Transform &t = VO::xf(p_v);
			if (p_member == _VM_BASIS) {
				if (tv != Variant::MATRIX3) {
					return false;
				}
				t.basis = p_value;
			} else {
				if (tv != Variant::VECTOR3) {
					return false;
				}
				t.origin = p_value;
			}
			return true;
		}
		case Variant::COLOR: {
			if (!_is_num_value(p_value)) {
				return false;
			}
			Color &c = VO::as<Color>(p_v);
			const float v = p_value;
			switch (p_member) {
				case _VM_R:
					c.r = v;
					break;
				case _VM_G:
					c.g = v;
					break;
				case _VM_B:
					c.b = v;
					break;
				case _VM_A:
					c.a = v;
					break;
				case _VM_H:
					// The other two values are derived from the current color and the whole color
					// is then rebuilt. Since they are recomputed at each write, setting h, s and v
					// one after another does not keep exact values: a gray has no hue of its own
					// to carry over.
					c.set_hsv(v, c.get_s(), c.get_v());
					break;
				case _VM_S:
					c.set_hsv(c.get_h(), v, c.get_v());
					break;
				default:
					c.set_hsv(c.get_h(), c.get_s(), v);
					break;
			}
			return true;
		}
		default:
			return false;
	}
}

static Variant _input_event_get(const InputEvent &ie, const Variant &p_key, bool *r_valid);
static bool _input_event_set(InputEvent &ie, const Variant &p_key, const Variant &p_value);

Variant Variant::get(const Variant &p_index, bool *r_valid) const {
	if (r_valid) {
		*r_valid = false;
	}
	Variant ret;
	bool ok = false;
// Stores the result and marks success together, so a case that merely breaks out leaves Nil and a
// false flag. Cases that return directly are responsible for the flag themselves.
#define _RET(m_v)  \
	{              \
		ret = m_v; \
		ok = true; \
	}
	// Names come first for the kinds that have a member list, and a name not in it ends the lookup
	// at once. Dictionaries, objects and input events have no list, so a String key goes on to
	// their own cases.
	if (p_index.type == STRING) {
		if (const _VariantMemberList *members = _members_of(type)) {
			const int m = _member_by_text(*members, *p_index._as<String>());
			if (m < 0) {
				return Variant();
			}
			if (r_valid) {
				*r_valid = true;
			}
			return _get_member(*this, m);
		}
	}
	switch (type) {
		case STRING: {
			const String &s = *_as<String>();
			const int idx = _index(p_index, s.length());
			if (idx >= 0) {
				_RET(String::chr(s[idx]));
			}
		} break;
		// Names were answered above; what is left of these kinds is indices.
		case VECTOR2: {
			const Vector2 &v = *_as<Vector2>();
			const int idx = _index(p_index, 2);
			if (idx >= 0) {
				_RET(idx == 0 ? v.x : v.y);
			}
		} break;
		case VECTOR3: {
			const int idx = _index(p_index, 3);
			if (idx >= 0) {
				_RET((*_as<Vector3>())[idx]);
			}
		} break;
		case MATRIX32: {
			const int idx = _index(p_index, 3);
			if (idx >= 0) {
				_RET(_data._matrix32->cols[idx]);
			}
		} break;
		case MATRIX3: {
			const Matrix3 &m = *_data._matrix3;
			const int idx = _index(p_index, 3);
			if (idx >= 0) {
				// An index selects a column, as the names x, y and z do, so m[0] and m.x agree.
				_RET(Vector3(m.rows[0][idx], m.rows[1][idx], m.rows[2][idx]));
			}
		} break;
		case TRANSFORM: {
			const Transform &t = *_data._transform;
			const int idx = _index(p_index, 4);
			if (idx >= 0) {
				// Indices 0 to 2 are the columns of the basis and 3 is the origin, which is why
				// four indices are allowed.
				if (idx == 3) {
					_RET(t.origin);
				} else {
					_RET(Vector3(t.basis.rows[0][idx], t.basis.rows[1][idx], t.basis.rows[2][idx]));
				}
			}
		} break;
		case COLOR: {
			// Stricter than the other kinds: the index must be an INT, and a REAL key is refused
			// even when it is a whole number.
			if (p_index.type == INT) {
				const int idx = _index(p_index, 4);
				if (idx >= 0) {
					_RET((*_as<Color>())[idx]);
				}
			}
		} break;
		case OBJECT: {
			bool stray = false;
			Object *obj = _get_object_checked(&stray);
			if (!obj) {
				// A stray pointer yields an explanatory string as the value, while a null object
				// yields Nil. The flag is false in both cases, so the string must not be taken for
				// a property's value.
				if (stray) {
					return "Attempted get on stray pointer.";
				}
				return Variant();
			}
			if (p_index.type == STRING) {
				return obj->get(StringName(*p_index._as<String>()), r_valid);
			}
			return obj->getvar(p_index, r_valid);
		}
		case INPUT_EVENT:
			return _input_event_get(*_data._input_event, p_index, r_valid);
		case DICTIONARY: {
			// The lookup does not create an entry. A key that is present with the value Nil sets
			// the flag, which is how it can be told from a missing key.
			const Variant *v = _as<Dictionary>()->getptr(p_index);
			if (v) {
				_RET(*v);
			}
		} break;
		case ARRAY: {
			const Array &arr = *_as<Array>();
			const int idx = _index(p_index, arr.size());
			if (idx >= 0) {
				_RET(arr.get(idx));
			}
		} break;
		case RAW_ARRAY:
			return _dvector_get(*_as<DVector<uint8_t>>(), p_index, r_valid);
		case INT_ARRAY:
			return _dvector_get(*_as<DVector<int>>(), p_index, r_valid);
		case REAL_ARRAY:
			return _dvector_get(*_as<DVector<real_t>>(), p_index, r_valid);
		case STRING_ARRAY:
			return _dvector_get(*_as<DVector<String>>(), p_index, r_valid);
		case VECTOR2_ARRAY:
			return _dvector_get(*_as<DVector<Vector2>>(), p_index, r_valid);
		case VECTOR3_ARRAY:
			return _dvector_get(*_as<DVector<Vector3>>(), p_index, r_valid);
		case COLOR_ARRAY:
			return _dvector_get(*_as<DVector<Color>>(), p_index, r_valid);
		default:
			break;
	}
#undef _RET
	if (ok && r_valid) {
		*r_valid = true;
	}
	return ret;
}

template <class T>
static bool _dvector_set(DVector<T> &p_arr, const Variant &p_key, const T &p_value) {
	// The index is checked first, so a refused key never reaches the array's set.
	const int idx = _index(p_key, p_arr.size());
	if (idx < 0) {
		return false;
	}
	p_arr.set(idx, p_value);
	return true;
}

void Variant::set(const Variant &p_index, const Variant &p_value, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
	// As in get, a String key on a kind with named members is settled here, whether it was
	// accepted or not. It never falls through to the index cases below.
	if (p_index.type == STRING) {
		if (const _VariantMemberList *members = _members_of(type)) {
			const int m = _member_by_text(*members, *p_index._as<String>());
			if (m >= 0 && _set_member(*this, m, p_value) && r_valid) {
				*r_valid = true;
			}
			return;
		}
	}
	bool ok = false;
	const Type tv = p_value.type;
	switch (type) {
		case STRING: {
			String &s = *_as<String>();
			const int idx = _index(p_index, s.length());
			if (idx < 0) {
				break;
			}
			String chr;
			// A number is taken as a character code and a string is used whole, so the text can
			// grow or shrink: writing "XY" at index 1 of "abc" gives "aXYc", and writing an empty
			// string removes the character.
			if (_is_num_value(p_value)) {
				chr = String::chr((CharType)p_value.operator unsigned int());
			} else if (tv == STRING) {
				chr = *p_value._as<String>();
			} else {
				break;
			}
			s = s.substr(0, idx) + chr + s.substr(idx + 1, s.length());
			ok = true;
		} break;
		// Names were written above; what is left of these kinds is indices.
		case VECTOR2: {
			const int idx = _index(p_index, 2);
			if (idx >= 0 && _is_num_value(p_value)) {
				(*_as<Vector2>())[idx] = (float)p_value;
				ok = true;
			}
		} break;
		case VECTOR3: {
			const int idx = _index(p_index, 3);
			if (idx >= 0 && _is_num_value(p_value)) {
				(*_as<Vector3>())[idx] = (float)p_value;
				ok = true;
			}
		} break;
		case MATRIX32: {
			const int idx = _index(p_index, 3);
			if (idx >= 0 && tv == VECTOR2) {
				_data._matrix32->cols[idx] = p_value;
				ok = true;
			}
		} break;
		case MATRIX3: {
			const int idx = _index(p_index, 3);
			if (idx >= 0 && tv == VECTOR3) {
				Matrix3 &m = *_data._matrix3;
				const Vector3 v = p_value;
				m.rows[0][idx] = v.x;
				m.rows[1][idx] = v.y;
				m.rows[2][idx] = v.z;
				ok = true;
			}
		} break;
		case TRANSFORM: {
			const int idx = _index(p_index, 4);
			// Both the columns and the origin take a Vector3, so one check covers all four
			// indices.
			if (idx >= 0 && tv == VECTOR3) {
				Transform &t = *_data._transform;
				const Vector3 v = p_value;
				if (idx == 3) {
					t.origin = v;
				} else {
					t.basis.rows[0][idx] = v.x;
					t.basis.rows[1][idx] = v.y;
					t.basis.rows[2][idx] = v.z;
				}
				ok = true;
			}
		} break;
		case COLOR: {
			if (p_index.type == INT && _is_num_value(p_value)) {
				const int idx = _index(p_index, 4);
				if (idx >= 0) {
					(*_as<Color>())[idx] = (float)p_value;
					ok = true;
				}
			}
		} break;
		case OBJECT: {
			bool stray = false;
			Object *obj = _get_object_checked(&stray);
			if (!obj) {
				if (stray) {
					PRINT_WARNING("Attempted use of stray pointer object.");
				}
				return;
			}
			// The object reports success itself through r_valid, so this case returns without
			// passing the common flag code at the end.
			if (p_index.type == STRING) {
				obj->set(StringName(*p_index._as<String>()), p_value, r_valid);
			} else {
				obj->setvar(p_index, p_value, r_valid);
			}
			return;
		}
		case INPUT_EVENT:
			ok = _input_event_set(*_data._input_event, p_index, p_value);
			break;
		// Any key is accepted, including one that is not there yet, so writing to a dictionary is
		// never refused here.
		case DICTIONARY:
			(*_as<Dictionary>())[p_index] = p_value;
			ok = true;
			break;
		case ARRAY: {
			Array &arr = *_as<Array>();
			const int idx = _index(p_index, arr.size());
			if (idx >= 0) {
				arr.set(idx, p_value);
				ok = true;
			}
		} break;
		case RAW_ARRAY:
			// The kind of the value is tested before it is converted, and && keeps a refused value
			// from reaching the array at all. The following typed arrays use the same pattern,
			// each with the kinds it accepts.
			ok = _is_num_value(p_value) && _dvector_set(*_as<DVector<uint8_t>>(), p_index, p_value.operator uint8_t());
			break;
		case INT_ARRAY:
			ok = _is_num_value(p_value) && _dvector_set(*_as<DVector<int>>(), p_index, p_value.operator int());
			break;
		case REAL_ARRAY:
			ok = _is_num_value(p_value) && _dvector_set(*_as<DVector<real_t>>(), p_index, p_value.operator real_t());
			break;
		case STRING_ARRAY:
			ok = tv == STRING && _dvector_set(*_as<DVector<String>>(), p_index, *p_value._as<String>());
			break;
		case VECTOR2_ARRAY:
			ok = tv == VECTOR2 && _dvector_set(*_as<DVector<Vector2>>(), p_index, *p_value._as<Vector2>());
			break;
		case VECTOR3_ARRAY:
			ok = tv == VECTOR3 && _dvector_set(*_as<DVector<Vector3>>(), p_index, *p_value._as<Vector3>());
			break;
		case COLOR_ARRAY:
			ok = tv == COLOR && _dvector_set(*_as<DVector<Color>>(), p_index, *p_value._as<Color>());
			break;
		default:
			break;
	}
	if (ok && r_valid) {
		*r_valid = true;
	}
}

int Variant::_member_index(Type p_type, const StringName &p_name) {
	// Together with _member_at this splits a named read in two: the name is resolved once for a
	// kind, and the number can then be reused for many values. -1 means that the kind has no such
	// member.
	const _VariantMemberList *members = _members_of(p_type);
	return members ? _member_by_name(*members, p_name) : -1;
}

Variant Variant::_member_at(int p_member) const {
	// The number must come from _member_index for this value's own kind and must not be -1,
	// because nothing is checked here.
	return _get_member(*this, p_member);
}

Variant Variant::get_named(const StringName &p_index, bool *r_valid) const {
	if (type == OBJECT) {
		if (r_valid) {
			*r_valid = false;
		}
		// A null object and a vanished one are told apart before the call, and each gives its own
		// message as the value with the flag left false.
		if (!_get_obj().obj) {
			return "Instance base is null.";
		}
		Object *obj = _get_object_checked();
		if (!obj) {
			return "Attempted use of stray pointer object.";
		}
		return obj->get(p_index, r_valid);
	}
	if (const _VariantMemberList *members = _members_of(type)) {
		// The fast path compares interned names only. If nothing matches, the text lookup in get
		// has the last word, which also covers a table name that has not been made yet.
		const int m = _member_by_name(*members, p_index);
		if (m >= 0) {
			if (r_valid) {
				*r_valid = true;
			}
			return _get_member(*this, m);
		}
	}
	// Other kinds, and names that are no member (answered by text).
	return get(Variant(String(p_index)), r_valid);
}

void Variant::set_named(const StringName &p_index, const Variant &p_value, bool *r_valid) {
	if (type == OBJECT) {
		if (r_valid) {
			*r_valid = false;
		}
		Object *obj = _get_object_checked();
		if (!obj) {
			return;
		}
		obj->set(p_index, p_value, r_valid);
		return;
	}
	if (const _VariantMemberList *members = _members_of(type)) {
		const int m = _member_by_name(*members, p_index);
		if (m >= 0) {
			// Once the name is recognized the matter is decided here: a value of the wrong kind is
			// reported through the flag, and there is no second attempt by text.
			const bool ok = _set_member(*this, m, p_value);
			if (r_valid) {
				*r_valid = ok;
			}
			return;
		}
	}
	set(Variant(String(p_index)), p_value, r_valid);
}

// InputEvent members, by the event's type. A name the current type does
// not list is refused; a listed name with a value of a kind it does not
// accept is refused and no other member is tried.

static inline bool _num_or_bool(const Variant &p_v) {
	return p_v.get_type() == Variant::BOOL || _is_num_value(p_v);
}

static inline bool _truth(const Variant &p_v) {
	bool valid;
	// booleanize sets the flag before anything else, so it needs no start value here. A kind
	// without a truth value counts as false.
	return p_v.booleanize(valid);
}

static inline int _vint(const Variant &p_v) {
	return p_v;
}

// Integer pair from a Vector2, each component truncated toward zero.
static inline void _v2_to_ints(const Vector2 &p_v, int &r_x, int &r_y) {
	r_x = real_to_int32(p_v.x);
	r_y = real_to_int32(p_v.y);
}

// One table serves get and set, so the two cannot drift apart. A row names
// the event types that have the member (a bit per InputEvent::Type), the
// kinds of value set accepts, and how the member is read and written.
enum _IEAccept {
	// The rule is checked by _input_event_set before a row's setter runs, so the setters
	// themselves convert without testing the kind.
	IE_NUM, // int or real
	IE_FLAG, // bool, int or real, stored as its truth
	IE_VEC, // Vector2
	IE_ANY, // whatever converts (the touch, drag and action members)
};

struct _IEMember {
	// A mask with one bit per event type. The same name may appear in several rows as long as
	// their masks do not overlap, which lets "pressed" mean a different field for each type.
	uint32_t types;
	const char *name;
	_IEAccept accept;
	Variant (*get)(const InputEvent &);
	// Called only after accept has been satisfied. Of the setters in the table, only the one for
	// "type" can still refuse a value; the generated ones return true.
	bool (*set)(InputEvent &, const Variant &); // false: value refused
};

// The bits of real types must stay below bit 31, which _ie_member uses for an event whose type is
// out of range. A 31st type would need a wider mask.
static_assert(InputEvent::TYPE_MAX < 31, "a bit per event type, and bit 31 free for types out of range");
#define IE_BIT(m_type) (1u << InputEvent::m_type)
// Every type, an out-of-range one included.
#define IE_ALL 0xFFFFFFFFu
#define IE_MOUSE (IE_BIT(MOUSE_MOTION) | IE_BIT(MOUSE_BUTTON))

// These row macros generate the reader and the writer from one field name, so both work on the
// same field. The lambdas capture nothing, which is what allows them to convert to the plain
// function pointers in _IEMember.
#define IE_INT(m_types, m_name, m_accept, m_field) \
	{ m_types, m_name, m_accept, [](const InputEvent &e) -> Variant { return e.m_field; }, [](InputEvent &e, const Variant &v) { e.m_field = _vint(v); return true; } }
// The unsigned field is read back as a signed int, the only integer a Variant holds. An ID of
// 0xFFFFFFFF therefore reads as -1, and its bits are unchanged by the cast.
#define IE_UINT(m_types, m_name, m_accept, m_field) \
	{ m_types, m_name, m_accept, [](const InputEvent &e) -> Variant { return (int)e.m_field; }, [](InputEvent &e, const Variant &v) { e.m_field = v.operator unsigned int(); return true; } }
// Stored through _truth, so any non-zero number becomes true and reading gives back a boolean, not
// the number written.
#define IE_BOOL(m_types, m_name, m_accept, m_field) \
	{ m_types, m_name, m_accept, [](const InputEvent &e) -> Variant { return e.m_field; }, [](InputEvent &e, const Variant &v) { e.m_field = _truth(v); return true; } }
#define IE_FLOAT(m_types, m_name, m_accept, m_field) \
	{ m_types, m_name, m_accept, [](const InputEvent &e) -> Variant { return e.m_field; }, [](InputEvent &e, const Variant &v) { e.m_field = (float)v; return true; } }
// A Vector2 over two int members, truncated toward zero when set.
#define IE_IPAIR(m_types, m_name, m_accept, m_x, m_y) \
	{ m_types, m_name, m_accept, [](const InputEvent &e) -> Variant { return Vector2(e.m_x, e.m_y); }, [](InputEvent &e, const Variant &v) { _v2_to_ints(v, e.m_x, e.m_y); return true; } }
// A Vector2 over two float members.
#define IE_FPAIR(m_types, m_name, m_accept, m_x, m_y) \
	{ m_types, m_name, m_accept, [](const InputEvent &e) -> Variant { return Vector2(e.m_x, e.m_y); }, [](InputEvent &e, const Variant &v) { const Vector2 p = v; e.m_x = p.x; e.m_y = p.y; return true; } }

static bool _ie_set_type(InputEvent &e, const Variant &v) {
	const int t = _vint(v);
	// Checked against the real types because the type selects which group of the union is valid.
	// Changing it does not clear that group, and the names that can be used change at once, so set
	// the type before the members that belong to it.
	if (t < 0 || t >= InputEvent::TYPE_MAX) {
		return false;
	}
	e.type = t;
	return true;
}

// The mouse members of both mouse types live in the shared InputEventMouse
// head of the union, read through mouse_button.
static const _IEMember _ie_members[] = {
	{ IE_ALL, "type", IE_NUM, [](const InputEvent &e) -> Variant { return e.type; }, _ie_set_type },
	IE_INT(IE_ALL, "device", IE_NUM, device),
	IE_UINT(IE_ALL, "ID", IE_NUM, ID),

	IE_BOOL(IE_BIT(KEY), "shift", IE_FLAG, key.mod.shift),
	IE_BOOL(IE_BIT(KEY), "alt", IE_FLAG, key.mod.alt),
	IE_BOOL(IE_BIT(KEY), "control", IE_FLAG, key.mod.control),
	IE_BOOL(IE_BIT(KEY), "meta", IE_FLAG, key.mod.meta),
	IE_BOOL(IE_MOUSE, "shift", IE_FLAG, mouse_button.mod.shift),
	IE_BOOL(IE_MOUSE, "alt", IE_FLAG, mouse_button.mod.alt),
	IE_BOOL(IE_MOUSE, "control", IE_FLAG, mouse_button.mod.control),
	IE_BOOL(IE_MOUSE, "meta", IE_FLAG, mouse_button.mod.meta),

	IE_BOOL(IE_BIT(KEY), "pressed", IE_FLAG, key.pressed),
	IE_UINT(IE_BIT(KEY), "scancode", IE_NUM, key.scancode),
	IE_UINT(IE_BIT(KEY), "unicode", IE_NUM, key.unicode),
	IE_BOOL(IE_BIT(KEY), "echo", IE_FLAG, key.echo),

	IE_INT(IE_MOUSE, "button_mask", IE_NUM, mouse_button.button_mask),
	IE_INT(IE_MOUSE, "x", IE_NUM, mouse_button.x),
	IE_INT(IE_MOUSE, "y", IE_NUM, mouse_button.y),
	IE_IPAIR(IE_MOUSE, "pos", IE_VEC, mouse_button.x, mouse_button.y),
	IE_INT(IE_MOUSE, "global_x", IE_NUM, mouse_button.global_x),
	IE_INT(IE_MOUSE, "global_y", IE_NUM, mouse_button.global_y),
	IE_IPAIR(IE_MOUSE, "global_pos", IE_VEC, mouse_button.global_x, mouse_button.global_y),

	IE_INT(IE_BIT(MOUSE_MOTION), "relative_x", IE_NUM, mouse_motion.relative_x),
	IE_INT(IE_BIT(MOUSE_MOTION), "relative_y", IE_NUM, mouse_motion.relative_y),
	IE_IPAIR(IE_BIT(MOUSE_MOTION), "relative_pos", IE_VEC, mouse_motion.relative_x, mouse_motion.relative_y),
	IE_FLOAT(IE_BIT(MOUSE_MOTION), "speed_x", IE_NUM, mouse_motion.speed_x),
	IE_FLOAT(IE_BIT(MOUSE_MOTION), "speed_y", IE_NUM, mouse_motion.speed_y),
	IE_FPAIR(IE_BIT(MOUSE_MOTION), "speed", IE_VEC, mouse_motion.speed_x, mouse_motion.speed_y),

	IE_INT(IE_BIT(MOUSE_BUTTON), "button_index", IE_NUM, mouse_button.button_index),
	IE_BOOL(IE_BIT(MOUSE_BUTTON), "pressed", IE_FLAG, mouse_button.pressed),
	IE_BOOL(IE_BIT(MOUSE_BUTTON), "doubleclick", IE_FLAG, mouse_button.doubleclick),

	IE_INT(IE_BIT(JOYSTICK_MOTION), "axis", IE_NUM, joy_motion.axis),
	IE_FLOAT(IE_BIT(JOYSTICK_MOTION), "value", IE_NUM, joy_motion.axis_value),

	IE_INT(IE_BIT(JOYSTICK_BUTTON), "button_index", IE_NUM, joy_button.button_index),
	IE_BOOL(IE_BIT(JOYSTICK_BUTTON), "pressed", IE_FLAG, joy_button.pressed),
	IE_FLOAT(IE_BIT(JOYSTICK_BUTTON), "pressure", IE_NUM, joy_button.pressure),

	IE_INT(IE_BIT(SCREEN_TOUCH), "index", IE_ANY, screen_touch.index),
	IE_INT(IE_BIT(SCREEN_TOUCH), "x", IE_ANY, screen_touch.x),
	IE_INT(IE_BIT(SCREEN_TOUCH), "y", IE_ANY, screen_touch.y),
	IE_IPAIR(IE_BIT(SCREEN_TOUCH), "pos", IE_ANY, screen_touch.x, screen_touch.y),
	IE_BOOL(IE_BIT(SCREEN_TOUCH), "pressed", IE_ANY, screen_touch.pressed),

	IE_INT(IE_BIT(SCREEN_DRAG), "index", IE_ANY, screen_drag.index),
	IE_INT(IE_BIT(SCREEN_DRAG), "x", IE_ANY, screen_drag.x),
	IE_INT(IE_BIT(SCREEN_DRAG), "y", IE_ANY, screen_drag.y),
	IE_IPAIR(IE_BIT(SCREEN_DRAG), "pos", IE_ANY, screen_drag.x, screen_drag.y),
	IE_INT(IE_BIT(SCREEN_DRAG), "relative_x", IE_ANY, screen_drag.relative_x),
	IE_INT(IE_BIT(SCREEN_DRAG), "relative_y", IE_ANY, screen_drag.relative_y),
	IE_IPAIR(IE_BIT(SCREEN_DRAG), "relative_pos", IE_ANY, screen_drag.relative_x, screen_drag.relative_y),
	IE_FLOAT(IE_BIT(SCREEN_DRAG), "speed_x", IE_ANY, screen_drag.speed_x),
	IE_FLOAT(IE_BIT(SCREEN_DRAG), "speed_y", IE_ANY, screen_drag.speed_y),
	IE_FPAIR(IE_BIT(SCREEN_DRAG), "speed", IE_ANY, screen_drag.speed_x, screen_drag.speed_y),

	IE_INT(IE_BIT(ACTION), "action", IE_ANY, action.action),
	IE_BOOL(IE_BIT(ACTION), "pressed", IE_ANY, action.pressed),
};

#undef IE_INT
#undef IE_UINT
#undef IE_BOOL
#undef IE_FLOAT
#undef IE_IPAIR
#undef IE_FPAIR
#undef IE_MOUSE
#undef IE_ALL
#undef IE_BIT

// The row for p_key on an event of type p_type; null when the type has no
// member of that name (or the key is no string).
static const _IEMember *_ie_member(int p_type, const Variant &p_key) {
	// Event members are reached by name only; a numeric key finds nothing.
	if (p_key.get_type() != Variant::STRING) {
		return nullptr;
	}
	const String &name = VO::as<String>(p_key);
	// A type out of range still has the members common to all types.
	const uint32_t bit = (p_type >= 0 && p_type < InputEvent::TYPE_MAX) ? 1u << p_type : 0x80000000u;
	// A linear search in which the first match wins. Both the type bit and the name must fit, so a
	// name that belongs to another event type is passed over and the search goes on.
	for (const _IEMember &m : _ie_members) {
		if ((m.types & bit) && name == m.name) {
			return &m;
		}
	}
	return nullptr;
}

static Variant _input_event_get(const InputEvent &ie, const Variant &p_key, bool *r_valid) {
	// The current type of the event selects the row, so the same name can read different fields
	// before and after the type is changed.
	const _IEMember *m = _ie_member(ie.type, p_key);
	if (!m) {
		return Variant();
	}
	if (r_valid) {
		*r_valid = true;
	}
	return m->get(ie);
}

static bool _input_event_set(InputEvent &ie, const Variant &p_key, const Variant &p_value) {
	const _IEMember *m = _ie_member(ie.type, p_key);
	if (!m) {
		return false;
	}
	// The row is already chosen at this point, and a value it does not accept ends the write. A
	// boolean passes for IE_FLAG but not for IE_NUM, so "scancode" refuses true while "echo" takes
	// it.
	switch (m->accept) {
		case IE_NUM:
			if (!_is_num_value(p_value)) {
				return false;
			}
			break;
		case IE_FLAG:
			if (!_num_or_bool(p_value)) {
				return false;
			}
			break;
		case IE_VEC:
			if (p_value.get_type() != Variant::VECTOR2) {
				return false;
			}
			break;
		case IE_ANY:
			break;
	}
	// Passes on the setter's own answer, so an event type out of range is reported as refused like
	// any value of the wrong kind.
	return m->set(ie, p_value);
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Iteration and property lists
//
// The position lives in the caller's iterator: an int for Array and the
// typed arrays, the current key for Dictionary, whatever the script stores
// for an Object. The count is re-read on every call.

static int _iterable_count(const Variant &p_v, bool &r_iterable) {
	// The flag is needed besides the count, since 0 is also the size of an empty array. Objects
	// and dictionaries are not counted here because the callers handle them first; a string is
	// reported as not iterable.
	r_iterable = true;
	switch (p_v.get_type()) {
		case Variant::ARRAY:
			return VO::as<Array>(p_v).size();
		case Variant::RAW_ARRAY:
			return _dv<uint8_t>(p_v).size();
		case Variant::INT_ARRAY:
			return _dv<int>(p_v).size();
		case Variant::REAL_ARRAY:
			return _dv<real_t>(p_v).size();
		case Variant::STRING_ARRAY:
			return _dv<String>(p_v).size();
		case Variant::VECTOR2_ARRAY:
			return _dv<Vector2>(p_v).size();
		case Variant::VECTOR3_ARRAY:
			return _dv<Vector3>(p_v).size();
		case Variant::COLOR_ARRAY:
			return _dv<Color>(p_v).size();
		default:
			r_iterable = false;
			return 0;
	}
}

// One "_iter_init"/"_iter_next" call with the iterator wrapped in a shared
// one-element Array that the script may rewrite.
static bool _object_iter_step(Object *p_obj, const StringName &p_method, Variant &r_iter, bool &r_valid) {
	// The array is shared so that the script's changes to its element are visible here afterwards.
	// Through it the script can replace the iterator, which a plain argument would not allow.
	Array ref(true);
	ref.push_back(r_iter);
	Variant vref = ref;
	const Variant *refp[] = { &vref };
	Variant::CallError ce;
	Variant ret = p_obj->call(p_method, refp, 1, ce);
	// The script may have resized the array, so the size is checked before ref[0] is read. A
	// failed call or a wrong size leaves r_iter as it was.
	if (ref.size() != 1 || ce.error != Variant::CallError::CALL_OK) {
		r_valid = false;
		return false;
	}
	r_iter = ref[0];
	// The script's answer is converted by operator bool, so Nil or a kind without a truth value
	// ends the loop while the iteration still counts as valid.
	return ret;
}

bool Variant::iter_init(Variant &r_iter, bool &r_valid) const {
	// Two results have to be kept apart: false with a true flag means that there is nothing to
	// visit, and false with a false flag means that the value cannot be iterated. r_iter is
	// written only when there is a first element, apart from objects, whose script decides.
	r_valid = true;
	if (type == OBJECT) {
		Object *obj = _get_object_checked();
		if (!obj) {
			r_valid = false;
			return false;
		}
		return _object_iter_step(obj, CoreStringNames::get_singleton()->iter_init, r_iter, r_valid);
	}
	if (type == DICTIONARY) {
		// A null argument asks for the first key. The key is copied into r_iter, and iter_next
		// later finds its place by looking that key up again.
		const Variant *k = _as<Dictionary>()->next(nullptr);
		if (!k) {
			return false;
		}
		r_iter = *k;
		return true;
	}
	bool iterable = false;
	const int count = _iterable_count(*this, iterable);
	if (!iterable) {
		r_valid = false;
		return false;
	}
	if (count == 0) {
		return false;
	}
	r_iter = 0;
	return true;
}

bool Variant::iter_next(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	if (type == OBJECT) {
		Object *obj = _get_object_checked();
		if (!obj) {
			r_valid = false;
			return false;
		}
		return _object_iter_step(obj, CoreStringNames::get_singleton()->iter_next, r_iter, r_valid);
	}
	if (type == DICTIONARY) {
		// The key in r_iter is the whole state of the loop, so the caller must pass back the one
		// it was given. At the end r_iter keeps the last key.
		const Variant *k = _as<Dictionary>()->next(&r_iter);
		if (!k) {
			return false;
		}
		r_iter = *k;
		return true;
	}
	bool iterable = false;
	const int count = _iterable_count(*this, iterable);
	if (!iterable) {
		r_valid = false;
		return false;
	}
	// Widened before the addition so that an iterator of 2147483647 does not overflow. Comparing
	// with the freshly read count lets the loop end properly when the array has shrunk in the
	// meantime.
	const int64_t pos = (int64_t)r_iter.operator int() + 1;
	if (pos >= count) {
		return false;
	}
	r_iter = (int)pos;
	return true;
}

Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	if (type == OBJECT) {
		Object *obj = _get_object_checked();
		if (!obj) {
			r_valid = false;
			return Variant();
		}
		// The iterator is passed directly and not wrapped in an array, because reading the current
		// element does not move it.
		const Variant *refp[] = { &r_iter };
		Variant::CallError ce;
		Variant ret = obj->call(CoreStringNames::get_singleton()->iter_get, refp, 1, ce);
		if (ce.error != Variant::CallError::CALL_OK) {
			r_valid = false;
			return Variant();
		}
		return ret;
	}
	if (type == DICTIONARY) {
		// Iterating a dictionary yields its keys; the caller looks up the value if it needs one.
		return r_iter;
	}
	bool iterable = false;
	_iterable_count(*this, iterable);
	if (!iterable) {
		r_valid = false;
		return Variant();
	}
	const int pos = r_iter;
	bool valid = false;
	// The ordinary indexed read does the range check, so a position that became invalid because
	// the array shrank is reported through r_valid.
	Variant ret = get(pos, &valid);
	if (!valid) {
		r_valid = false;
		return Variant();
	}
	return ret;
}

static void _add_props(List<PropertyInfo> *p_list, Variant::Type p_type, std::initializer_list<const char *> p_names) {
	for (const char *n : p_names) {
		p_list->push_back(PropertyInfo(p_type, n));
	}
}

void Variant::get_property_list(List<PropertyInfo> *p_list) const {
	// Repeats by hand the names that _members_of and _ie_members answer to. A member added there
	// has to be added here as well, or it would work without being listed. Entries are appended,
	// and whatever the list already holds stays.
	switch (type) {
		case VECTOR2:
			_add_props(p_list, REAL, { "x", "y", "width", "height" });
			break;
		case RECT2:
			_add_props(p_list, VECTOR2, { "pos", "size", "end" });
			break;
		case VECTOR3:
			_add_props(p_list, REAL, { "x", "y", "z" });
			break;
		case MATRIX32:
			_add_props(p_list, VECTOR2, { "x", "y", "o" });
			break;
		case PLANE:
			_add_props(p_list, VECTOR3, { "normal" });
			_add_props(p_list, REAL, { "x", "y", "z", "d" });
			break;
		case QUAT:
			_add_props(p_list, REAL, { "x", "y", "z", "w" });
			break;
		case _AABB:
			_add_props(p_list, VECTOR3, { "pos", "size", "end" });
			break;
		case MATRIX3:
			_add_props(p_list, VECTOR3, { "x", "y", "z" });
			break;
		case TRANSFORM:
			_add_props(p_list, MATRIX3, { "basis" });
			_add_props(p_list, VECTOR3, { "origin" });
			break;
		case COLOR:
			_add_props(p_list, REAL, { "r", "g", "b", "a", "h", "s", "v" });
			break;
		case OBJECT: {
			bool stray = false;
			Object *obj = _get_object_checked(&stray);
			if (!obj) {
				if (stray) {
					PRINT_WARNING("Attempted get_property list on stray pointer.");
				}
				return;
			}
			obj->get_property_list(p_list, false);
		} break;
		case INPUT_EVENT: {
			// The rest of the list depends on the type the event has now, so it has to be fetched
			// again after the type is changed.
			const int t = _data._input_event->type;
			_add_props(p_list, INT, { "type", "device", "ID" });
			if (t == InputEvent::KEY || t == InputEvent::MOUSE_MOTION || t == InputEvent::MOUSE_BUTTON) {
				_add_props(p_list, BOOL, { "shift", "alt", "control", "meta" });
			}
			if (t == InputEvent::KEY) {
				_add_props(p_list, BOOL, { "pressed", "echo" });
				_add_props(p_list, INT, { "scancode", "unicode" });
			}
			if (t == InputEvent::MOUSE_MOTION || t == InputEvent::MOUSE_BUTTON) {
				_add_props(p_list, INT, { "button_mask", "x", "y" });
				_add_props(p_list, VECTOR2, { "pos" });
				_add_props(p_list, INT, { "global_x", "global_y" });
				_add_props(p_list, VECTOR2, { "global_pos" });
			}
			if (t == InputEvent::MOUSE_MOTION) {
				_add_props(p_list, INT, { "relative_x", "relative_y" });
				_add_props(p_list, VECTOR2, { "relative_pos" });
				_add_props(p_list, REAL, { "speed_x", "speed_y" });
				_add_props(p_list, VECTOR2, { "speed" });
			}
			if (t == InputEvent::MOUSE_BUTTON) {
				_add_props(p_list, INT, { "button_index" });
				_add_props(p_list, BOOL, { "pressed", "doubleclick" });
			}
			if (t == InputEvent::JOYSTICK_BUTTON) {
				_add_props(p_list, INT, { "button_index" });
				_add_props(p_list, BOOL, { "pressed" });
				_add_props(p_list, REAL, { "pressure" });
			}
			if (t == InputEvent::JOYSTICK_MOTION) {
				_add_props(p_list, INT, { "axis" });
				_add_props(p_list, REAL, { "value" });
			}
			if (t == InputEvent::SCREEN_TOUCH) {
				_add_props(p_list, INT, { "index" });
				_add_props(p_list, REAL, { "x", "y" });
				_add_props(p_list, VECTOR2, { "pos" });
				_add_props(p_list, BOOL, { "pressed" });
			}
			if (t == InputEvent::SCREEN_DRAG) {
				_add_props(p_list, INT, { "index" });
				_add_props(p_list, REAL, { "x", "y" });
				_add_props(p_list, VECTOR2, { "pos" });
				_add_props(p_list, REAL, { "relative_x", "relative_y" });
				_add_props(p_list, VECTOR2, { "relative_pos" });
				_add_props(p_list, REAL, { "speed_x", "speed_y" });
				_add_props(p_list, VECTOR2, { "speed" });
			}
		} break;
		case DICTIONARY: {
			List<Variant> keys;
			_as<Dictionary>()->get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				// Only String keys can serve as property names; entries with other keys are left
				// out, although get can still read them.
				if (E->get().get_type() == STRING) {
					p_list->push_back(PropertyInfo(STRING, *E->get()._as<String>()));
				}
			}
		} break;
		default:
			break;
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Interpolation

template <class T>
static T _lerp(const T &a, const T &b, float c) {
	// A weight of 0 gives a. Weights outside 0 to 1 are not clamped and extrapolate: from 10 to 20
	// with 1.5 gives 25.
	return a + (b - a) * c;
}

template <class T>
static void _lerp_array(const Variant &a, const Variant &b, float c, Variant &r_dst) {
	const DVector<T> &va = _dv<T>(a);
	const DVector<T> &vb = _dv<T>(b);
	const int n = va.size();
	// Arrays that cannot be paired element by element are not blended at all, and the first
	// operand is taken whole whatever the weight is.
	if (n == 0 || vb.size() == 0 || n != vb.size()) {
		r_dst = a;
		return;
	}
	DVector<T> v;
	v.resize(n);
	{
		// The inner block closes the read and write handles before v is handed to r_dst. Since
		// r_dst may be a or b, it is replaced only after both sources have been read.
		typename DVector<T>::Write vw = v.write();
		typename DVector<T>::Read ar = va.read();
		typename DVector<T>::Read br = vb.read();
		for (int i = 0; i < n; i++) {
			vw[i] = _lerp(ar[i], br[i], c);
		}
	}
	r_dst = v;
}

void Variant::interpolate(const Variant &a, const Variant &b, float c, Variant &r_dst) {
	if (a.type != b.type) {
		// An INT and a REAL blend into a REAL. Any other mixed pair has no middle value, so the
		// result is a, even for a weight of 1.
		if ((a.type == INT && b.type == REAL) || (a.type == REAL && b.type == INT)) {
			const double va = (float)a;
			const double vb = (float)b;
			r_dst = va * (1.0 - c) + vb * c;
		} else {
			r_dst = a;
		}
		return;
	}
	switch (a.type) {
		case NIL:
			r_dst = Variant();
			return;
		case INT: {
			const double v = a._data._int * (1.0 - c) + b._data._int * (double)c + 0.5;
			r_dst = real_to_int32(v);
			return;
		}
		case REAL:
			// The weights are formed in double because 1.0 is a double, so the blend keeps the
			// precision of the stored reals.
			r_dst = a._data._real * (1.0 - c) + b._data._real * c;
			return;
		case STRING: {
			const String &sa = *a._as<String>();
			const String &sb = *b._as<String>();
			const int la = sa.length();
			const int lb = sb.length();
			// A weight outside 0..1 may ask for a negative or huge length:
			// negative gives the empty string, and the length never exceeds
			// the longer operand.
			const int64_t n64 = real_to_int64(la * (1.0 - c) + lb * (double)c);
			const int64_t cap = la > lb ? la : lb;
			const int n = (int)(n64 < 0 ? 0 : (n64 > cap ? cap : n64));
			if (n == 0) {
				r_dst = String();
				return;
			}
			// The new length is blended, then its first half is taken from a and the rest from b,
			// each at the same position. "abcd" to "xy" at 0.5 has length 3 and h = 1: 'a' from
			// the first, 'y' from the second, and since "xy" has no third character, 'c' from the
			// first, giving "ayc".
			const int h = n / 2;
			String dst;
			// The storage includes the terminating zero, so it is one longer than the text, and
			// dst[n] is set by hand below.
			dst.resize(n + 1);
			for (int i = 0; i < n; i++) {
				CharType ch = ' ';
				if (i < h) {
					ch = i < la ? sa[i] : (i < lb ? sb[i] : ' ');
				} else {
					ch = i < lb ? sb[i] : (i < la ? sa[i] : ' ');
				}
				dst[i] = ch;
			}
			dst[n] = 0;
			r_dst = dst;
			return;
		}
		case VECTOR2:
			r_dst = _lerp(*a._as<Vector2>(), *b._as<Vector2>(), c);
			return;
		case VECTOR3:
			r_dst = _lerp(*a._as<Vector3>(), *b._as<Vector3>(), c);
			return;
		case RECT2: {
			const Rect2 &ra = *a._as<Rect2>();
			const Rect2 &rb = *b._as<Rect2>();
			// Position and size are blended separately, so the end corner follows from the two.
			r_dst = Rect2(_lerp(ra.pos, rb.pos, c), _lerp(ra.size, rb.size, c));
			return;
		}
		case _AABB: {
			const AABB &ba = *a._data._aabb;
			const AABB &bb = *b._data._aabb;
			r_dst = AABB(_lerp(ba.pos, bb.pos, c), _lerp(ba.size, bb.size, c));
			return;
		}
		case COLOR: {
			const Color &ca = *a._as<Color>();
			const Color &cb = *b._as<Color>();
			r_dst = Color(ca.r + (cb.r - ca.r) * c, ca.g + (cb.g - ca.g) * c, ca.b + (cb.b - ca.b) * c, ca.a + (cb.a - ca.a) * c);
			return;
		}
		case MATRIX32:
			r_dst = a._data._matrix32->interpolate_with(*b._data._matrix32, c);
			return;
		case QUAT:
			// Rotations are interpolated along the arc instead of component by component, which
			// keeps the in-between values usable as rotations.
			r_dst = a._as<Quat>()->slerp(*b._as<Quat>(), c);
			return;
		case MATRIX3:
			// A bare 3x3 matrix borrows the interpolation of Transform: both get a zero origin,
			// and only the basis of the result is kept.
			r_dst = Transform(*a._data._matrix3, Vector3()).interpolate_with(Transform(*b._data._matrix3, Vector3()), c).basis;
			return;
		case TRANSFORM:
			r_dst = a._data._transform->interpolate_with(*b._data._transform, c);
			return;
		case VECTOR2_ARRAY:
			_lerp_array<Vector2>(a, b, c, r_dst);
			return;
		case VECTOR3_ARRAY:
			_lerp_array<Vector3>(a, b, c, r_dst);
			return;
		case DICTIONARY:
			// Two dictionaries do not blend: the result keeps what it held.
			return;
		default:
			// Kinds without a blend, such as booleans, objects and the remaining arrays, keep the
			// first operand for every weight.
			r_dst = a;
			return;
	}
}
