// The built-in methods, constructors and integer constants of the value
// kinds, and the dynamic operations over them: Variant::call (through the
// hook Variant leaves for it), Variant::construct and the constant queries.
//
// Three tables of VARIANT_MAX (29) entries, one per kind, indexed by
// Variant::Type, filled once by register_variant_methods and freed by
// unregister_variant_methods; in between they are only read, without locks,
// from any thread:
//   type_funcs      method name -> FuncData (arity, declared types, defaults,
//                   wrapper); a Map ordered by the name's handle, so lookup
//                   compares pointers only and listings are in handle order;
//   construct_funcs the registered constructors of a kind, in registration
//                   order (at most three, told apart by argument count);
//   constant_data   constant name -> int.
//
// Every method is one row of a constant table: kind, result kind, name, the
// wrapper as a captureless lambda, its default and up to five arguments. A
// wrapper reads its receiver in place from the Variant's storage (so the
// in-place methods such as push_back change the caller's value) and
// converts each argument with Variant's operator for the declared type; the
// checks of count and type have been made before it runs.
//
// Index of this file:
//   [SECTION] Tables and registration helpers
//   [SECTION] Calling, listing
//   [SECTION] Construction
//   [SECTION] Integer constants
//   [SECTION] Wrappers that do work of their own
//   [SECTION] The rows: methods, constructors, constants

#include "core/image.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant.h"

#include <type_traits>

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Tables and registration helpers

struct _VariantCall {
	// Result (passed Nil), receiver, exactly arg_count argument pointers.
	typedef void (*MethodWrapper)(Variant &r_ret, Variant &p_self, const Variant **p_args);
	// A constructor has no receiver. It gets the Nil result that Variant::construct made and the
	// argument pointers, whose count and kinds construct has already checked against the
	// ConstructData holding this wrapper.
	typedef void (*ConstructorWrapper)(Variant &r_ret, const Variant **p_args);

	// The most arguments a method declares; a short call fills a stack array
	// of this many pointers.
	enum { MAX_ARGS = 5 };

	// One declared argument; an empty name ends the list.
	struct Arg {
		// A default-made Arg has the empty StringName, which is how the unused trailing parameters
		// of addfunc mark the end of the list.
		StringName name;
		// For a method's argument NIL means that no check is made and the wrapper sees the Variant
		// as the caller passed it, as the "value" arguments of Array and Dictionary need.
		Variant::Type type = Variant::NIL;
		Arg() {}
		Arg(Variant::Type p_type, const StringName &p_name) :
				name(p_name), type(p_type) {}
	};

	// One built-in method of one kind. arg_types and arg_names run in parallel and both have
	// arg_count entries; default_args covers the tail of that list. FuncData::call relies on
	// arg_count being at most MAX_ARGS, which holds because addfunc takes no more arguments than
	// that.
	struct FuncData {
		// Taken by addfunc from the size of arg_types, so it can't disagree with the list that the
		// argument checks walk through.
		int arg_count = 0;
		// For the last arguments, stored so that the first missing argument
		// takes the last entry (no row has more than one).
		Vector<Variant> default_args;
		Vector<Variant::Type> arg_types; // NIL: any kind accepted
		// Used for listings alone: get_method_list pairs entry i with arg_types[i], while a call
		// passes arguments by position and doesn't look at names.
		Vector<StringName> arg_names;
		// NIL has two meanings here: the method returns nothing, or its result kind depends on the
		// argument. The returns flag tells the two apart.
		Variant::Type return_type = Variant::NIL;
		// Not read when a method is called. get_method_list uses it to name the return value
		// "ret", which is how a listing shows that a method declared as Nil still gives a result.
		bool returns = false;
		MethodWrapper func = nullptr;
		// Variant::find_builtin_method packs this number into the handle, and
		// Variant::call_builtin_method uses it to get back to this record without a name lookup.
		int index = 0; // in func_list

		// Checks the count, fills in a missing argument from the defaults, checks the kinds, then
		// runs the wrapper. It writes r_error on failure alone, so the caller must have set
		// CALL_OK before; on failure the wrapper isn't run and r_ret keeps what it held.
		void call(Variant &r_ret, Variant &p_self, const Variant **p_args, int p_argcount, Variant::CallError &r_error) const;
	};

	// The methods of one kind. The receiver's Variant::Type picks the entry of type_funcs, and
	// that choice is what lets a wrapper read the receiver's storage as a fixed C++ type.
	struct TypeFunc {
		// func_list holds the addresses of these elements, so an element must stay where it is for
		// as long as handles are in use. Taking a method out would leave a dangling pointer in
		// func_list.
		Map<StringName, FuncData> functions;
	};

	// One constructor with its declared arguments. Variant::construct answers calls with no
	// argument or one argument before it looks at these records, so they matter for two arguments
	// or more.
	struct ConstructData {
		// The sole thing construct chooses by: a record with the right count is taken, and its
		// argument kinds are then checked, not used to look for a better match.
		int arg_count = 0;
		// Unlike a method's arguments, NIL isn't a wildcard here: construct asks can_convert about
		// each declared kind without a special case.
		Vector<Variant::Type> arg_types;
		// Shown by get_constructor_list; construct passes its arguments by position.
		Vector<String> arg_names;
		ConstructorWrapper func = nullptr;
	};

	// The list is searched from the front and the first record with a matching count wins, so a
	// second constructor of the same kind with the same count would not be reached.
	struct ConstructFunc {
		List<ConstructData> constructors;
	};

	// The named integers of one kind. Different enums of a kind share this one map, as Image's
	// COMPRESS_ and FORMAT_ names do, so their names must differ.
	struct ConstantData {
		Map<StringName, int> values;
	};

	// Null before registration and after unregistration. The lookups test it first and then answer
	// that there is no such method, so they can be asked at any point of start-up and shutdown.
	static TypeFunc *type_funcs;
	// Every registered method in registration order, which is fixed: a
	// handle's index (see Variant::find_builtin_method). A name registered
	// twice for a kind has two entries naming its one element.
	static Vector<const FuncData *> func_list;
	// Null outside the registered period, when construct still serves calls with no argument or
	// one argument, as neither needs this table.
	static ConstructFunc *construct_funcs;
	// Null outside the registered period; the constant queries then behave as if the kind had no
	// constants.
	static ConstantData *constant_data;

	// The arguments left at their default Arg() have an empty name and end the list, so a method
	// without arguments passes none of them. p_defaults belongs to the end of the argument list.
	static void addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, MethodWrapper p_func, const Vector<Variant> &p_defaults,
			const Arg &p_arg1 = Arg(), const Arg &p_arg2 = Arg(), const Arg &p_arg3 = Arg(), const Arg &p_arg4 = Arg(), const Arg &p_arg5 = Arg());
	// Takes names and kinds in pairs, up to four; the first empty name ends the list, as with
	// addfunc.
	static void add_constructor(ConstructorWrapper p_func, Variant::Type p_type,
			const String &p_name1 = String(), Variant::Type p_type1 = Variant::NIL, const String &p_name2 = String(), Variant::Type p_type2 = Variant::NIL,
			const String &p_name3 = String(), Variant::Type p_type3 = Variant::NIL, const String &p_name4 = String(), Variant::Type p_type4 = Variant::NIL);

	// The function that register_variant_methods installs as Variant's hook. False means that the
	// receiver's kind has no method of this name; true means one was found, even if r_error then
	// reports refused arguments.
	static bool call_builtin(Variant &p_self, const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error);

	// The receiver's value where the Variant keeps it: in the value area, or
	// behind the pointer for the kinds held in a heap copy.
	template <class T>
	static T &self(Variant &p_v) {
		// The choice is made at compile time, and the branches not taken aren't instantiated. They
		// couldn't be: each returns a reference to a different type, which wouldn't convert to T&.
		if constexpr (std::is_same<T, Matrix32>::value) {
			return *p_v._data._matrix32;
		} else if constexpr (std::is_same<T, AABB>::value) {
			return *p_v._data._aabb;
		} else if constexpr (std::is_same<T, Matrix3>::value) {
			return *p_v._data._matrix3;
		} else if constexpr (std::is_same<T, Transform>::value) {
			return *p_v._data._transform;
		} else if constexpr (std::is_same<T, Image>::value) {
			return *p_v._data._image;
		} else if constexpr (std::is_same<T, InputEvent>::value) {
			return *p_v._data._input_event;
		} else {
			// The kinds not named above sit directly in the value area. Nothing here compares T
			// with the Variant's current kind, so the caller must know it; for the wrappers, the
			// table they were found in guarantees it.
			return *p_v._as<T>();
		}
	}

	static void register_methods();
	static void register_constructors();
	static void register_constants();
};

// Constant-initialised to null, so code that runs before register_variant_methods sees "not
// registered" rather than an undefined pointer.
_VariantCall::TypeFunc *_VariantCall::type_funcs = nullptr;
Vector<const _VariantCall::FuncData *> _VariantCall::func_list;
_VariantCall::ConstructFunc *_VariantCall::construct_funcs = nullptr;
_VariantCall::ConstantData *_VariantCall::constant_data = nullptr;

// Builds the record of one method, puts it in the map of its kind and notes the address of the
// stored element in func_list. For String's "substr" the names "from" and "len" give arg_count 2,
// the third Arg has an empty name and ends the loop. type_funcs must already be allocated.
void _VariantCall::addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, MethodWrapper p_func, const Vector<Variant> &p_defaults,
		const Arg &p_arg1, const Arg &p_arg2, const Arg &p_arg3, const Arg &p_arg4, const Arg &p_arg5) {
	FuncData funcdata;
	funcdata.func = p_func;
	funcdata.default_args = p_defaults;
	funcdata.return_type = p_return;
	// Right for methods with a fixed result kind. The transforms, whose kind follows the argument,
	// get false here and are corrected at the end of register_methods.
	funcdata.returns = p_return != Variant::NIL;
	// Pointers to the five parameters, so that one loop can treat them as an array without copying
	// their StringNames.
	const Arg *args[MAX_ARGS] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	for (const Arg *a : args) {
		// The first empty name ends the list for good: an argument given after a gap would be
		// dropped, so they must be passed without gaps.
		if (a->name == StringName()) {
			break;
		}
		funcdata.arg_types.push_back(a->type);
		funcdata.arg_names.push_back(a->name);
	}
	funcdata.arg_count = funcdata.arg_types.size();
	// The size before the push_back below is the position that the new entry will get. It has to
	// be stored before the insert, since the map's element is a different object from this local.
	funcdata.index = func_list.size();
	Map<StringName, FuncData>::Element *E = type_funcs[p_type].functions.insert(p_name, funcdata);
	// When the insert fails nothing is appended, so the next method gets the same index and the
	// numbers stay in step with the positions in func_list.
	if (E) {
		// The address is that of the map's element, not of funcdata, which ends with this
		// function.
		func_list.push_back(&E->get());
	}
}

// Appends one constructor to its kind's list. Registration order is kept, and both the search in
// construct and the listing follow it.
void _VariantCall::add_constructor(ConstructorWrapper p_func, Variant::Type p_type,
		const String &p_name1, Variant::Type p_type1, const String &p_name2, Variant::Type p_type2,
		const String &p_name3, Variant::Type p_type3, const String &p_name4, Variant::Type p_type4) {
	ConstructData cd;
	cd.func = p_func;
	const String *names[4] = { &p_name1, &p_name2, &p_name3, &p_name4 };
	const Variant::Type types[4] = { p_type1, p_type2, p_type3, p_type4 };
	// The bound is tested first, so with all four names given the loop stops without reading
	// names[4].
	for (int i = 0; i < 4 && names[i]->length() > 0; i++) {
		cd.arg_names.push_back(*names[i]);
		cd.arg_types.push_back(types[i]);
		cd.arg_count++;
	}
	construct_funcs[p_type].constructors.push_back(cd);
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Calling, listing

void _VariantCall::FuncData::call(Variant &r_ret, Variant &p_self, const Variant **p_args, int p_argcount, Variant::CallError &r_error) const {
	// n is the declared count and d the number of defaults, so from n - d to n arguments are
	// accepted. String's "find" has n = 2 and d = 1: called with the text alone, it gets the
	// stored 0 as "from".
	const int n = arg_count;
	const int d = default_args.size();
	// The reported number is the most arguments the method takes, not the position of a bad one;
	// the wrapper isn't run.
	if (p_argcount > n) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.argument = n;
		return;
	}
	// A complete call uses the caller's array as it is; the pointers are copied just when one is
	// missing.
	const Variant **args = p_args;
	// Left uninitialised, since the short-call branch writes its first n entries and nothing
	// beyond n is read.
	const Variant *filled[MAX_ARGS];
	if (p_argcount < n) {
		// A negative count is refused here too: it would index the array
		// below before its start.
		if (d == 0 || p_argcount < n - d || p_argcount < 0) {
			// Here the number is the fewest arguments needed. "find" without arguments has 0 < 2 -
			// 1, so it is refused and reports 1.
			r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
			r_error.argument = n - d;
			return;
		}
		// Pointers are copied, not Variants, so the wrapper still reads the caller's own
		// arguments.
		for (int i = 0; i < p_argcount; i++) {
			filled[i] = p_args[i];
		}
		// k counts the missing arguments. For "find" with one argument, k = 0 sets filled[1] to
		// default_args[0]; then 1 + 1 is no longer below 2 and the loop ends. The index d - 1 - k
		// can't fall below 0, because at most d arguments are missing here.
		for (int k = 0; p_argcount + k < n; k++) {
			filled[p_argcount + k] = &default_args[d - 1 - k];
		}
		args = filled;
	}
	// Defaults pass through the same check as given arguments. So Image's "load" called without a
	// path fails here on its int 0 with argument 0 and expected STRING, instead of reaching the
	// wrapper.
	for (int i = 0; i < n; i++) {
		const Variant::Type declared = arg_types[i];
		const Variant::Type given = args[i]->get_type();
		// The comparisons come first, so can_convert is asked just for a kind that differs from a
		// declared one. Nothing is converted yet: the wrapper does that when it reads the
		// argument.
		if (declared == Variant::NIL || declared == given || Variant::can_convert(given, declared)) {
			continue;
		}
		// The first unsuitable argument ends the call. The receiver hasn't been touched at this
		// point, so a refused in-place method leaves the caller's value as it was.
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = i;
		r_error.expected = declared;
		return;
	}
	// From here on the wrapper may use p_args[0] to p_args[n - 1] without checks of its own. It
	// writes r_ret if the method gives a result.
	func(r_ret, p_self, args);
}

// Variant::call has set r_error to CALL_OK and handles OBJECT itself.
bool _VariantCall::call_builtin(Variant &p_self, const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error) {
	// The cast to unsigned turns a negative kind into a large number, so one comparison refuses
	// both ends of the range before the kind indexes the table.
	if (!type_funcs || (uint32_t)p_self.get_type() >= (uint32_t)Variant::VARIANT_MAX) {
		return false;
	}
	const Map<StringName, FuncData>::Element *E = type_funcs[p_self.get_type()].functions.find(p_method);
	// r_error is left as it was; the false result is what tells Variant::call that the name is
	// unknown.
	if (!E) {
		return false;
	}
	// A failure of the arguments is reported through r_error, while the function still returns
	// true: the method exists, and no other lookup should be tried for it.
	E->get().call(r_ret, p_self, p_args, p_argcount, r_error);
	return true;
}

// Turns a name into a number that call_builtin_method can use again and again, which saves the map
// search on each call. 0 means no such method. The handle is good for receivers of exactly this
// kind.
uint64_t Variant::find_builtin_method(Type p_type, const StringName &p_method) {
	// OBJECT is refused because an object's methods are a matter of the instance, as has_method
	// shows, not of this table.
	if (!_VariantCall::type_funcs || (uint32_t)p_type >= (uint32_t)VARIANT_MAX || p_type == OBJECT) {
		return 0;
	}
	const Map<StringName, _VariantCall::FuncData>::Element *E = _VariantCall::type_funcs[p_type].functions.find(p_method);
	if (!E) {
		return 0;
	}
	// The low 8 bits hold the kind, which fits as there are 29 kinds; the bits above hold the
	// index plus one. Index 2 and a kind numbered 4 give 3 << 8 | 4 = 772. The plus one keeps the
	// first method's handle from being 0 whatever its kind, since 0 stands for "not found".
	return (uint64_t(E->get().index) + 1) << 8 | uint64_t(p_type);
}

// The result of one of the vectors' methods (see
// Variant::_vector_method_over_plain): a real (as Variant(float) makes it)
// or a vector, a kind without anything to release.
struct _VectorMethodResult {
	// Says which of the three fields below holds the result; the other two aren't meant to be
	// read.
	Variant::Type type;
	real_t real;
	Vector3 vector3;
	Vector2 vector2;
};

// Runs one of the numbered vector methods on plain values. 0, 1, 4, 5 and 6 give a real; 2 is
// normalized in both dimensions; anything else, 3 included, is floor for a Vector2 and cross for a
// Vector3. The numbers must agree with those the callers pass. p_w is ignored by the methods
// without an argument.
template <class T>
static _FORCE_INLINE_ void _vector_method_of(int p_which, const T &p_v, const T &p_w, _VectorMethodResult &r_ret) {
	constexpr bool planar = std::is_same<T, Vector2>::value;
	// Set in advance for the cases that return from the switch; the vector results replace it
	// after the switch.
	r_ret.type = Variant::REAL;
	switch (p_which) {
		case 0:
			r_ret.real = p_v.length();
			return;
		case 1:
			r_ret.real = p_v.length_squared();
			return;
		case 4:
			r_ret.real = p_v.distance_to(p_w);
			return;
		case 5:
			r_ret.real = p_v.distance_squared_to(p_w);
			return;
		case 6:
			r_ret.real = p_v.dot(p_w);
			return;
		default:
			break;
	}
	r_ret.type = planar ? Variant::VECTOR2 : Variant::VECTOR3;
	// Chosen at compile time, because the two branches fill fields of different types and each
	// uses a method meant for its own dimension, floor or cross.
	if constexpr (planar) {
		r_ret.vector2 = p_which == 2 ? p_v.normalized() : p_v.floor();
	} else {
		r_ret.vector3 = p_which == 2 ? p_v.normalized() : p_v.cross(p_w);
	}
}

// The short way for common vector methods, without table or argument checks. p_self must be a
// VECTOR2 or a VECTOR3, as whatever isn't VECTOR2 is read as a Vector3. r_ret must hold a kind
// with nothing to release, because its type and storage are overwritten without clearing the old
// value.
void Variant::_vector_method_over_plain(int p_which, const Variant &p_self, const Variant &p_arg, Variant &r_ret) {
	// The result is gathered here first, so that writing r_ret can't change an operand before it
	// has been used.
	_VectorMethodResult made;
	if (p_self.type == VECTOR2) {
		const Vector2 &v = *p_self._as<Vector2>();
		// An argument of another kind is replaced by the receiver itself. That gives the template
		// a valid second operand for the methods that take none, whatever Variant was passed in
		// that place.
		_vector_method_of(p_which, v, p_arg.type == VECTOR2 ? *p_arg._as<Vector2>() : v, made);
	} else {
		const Vector3 &v = *p_self._as<Vector3>();
		_vector_method_of(p_which, v, p_arg.type == VECTOR3 ? *p_arg._as<Vector3>() : v, made);
	}
	// Both are read: r_ret may be either.
	r_ret.type = made.type;
	// The type has already been changed above, so the matching field of the storage must now be
	// written in each case, or r_ret would describe bytes of its former value.
	if (made.type == REAL) {
		r_ret._data._real = made.real;
	} else if (made.type == VECTOR2) {
		// Placement new makes the vector in the raw bytes of the Variant. No destructor runs for
		// what was there, which is why r_ret has to be a plain kind.
		memnew_placement(r_ret._data._mem, Vector2(made.vector2));
	} else {
		memnew_placement(r_ret._data._mem, Vector3(made.vector3));
	}
}

// Runs the method that a handle from find_builtin_method names. False means that the handle
// doesn't fit this value, and then neither r_ret nor r_error is written; a caller can fall back to
// a call by name. True means that the method was found, with r_error telling how the call went.
bool Variant::call_builtin_method(uint64_t p_handle, const Variant **p_args, int p_argcount, Variant &r_ret, CallError &r_error) {
	// Undoes the plus one of the handle. For handle 0 the subtraction wraps round to the largest
	// 64-bit value, which the bounds test below refuses, so "not found" needs no test of its own.
	const uint64_t index = (p_handle >> 8) - 1;
	// Read only: the table is written at registration alone.
	const Vector<const _VariantCall::FuncData *> &list = _VariantCall::func_list;
	// The kind must match as well as the index: the wrapper reads the storage as its own C++ type,
	// so running a String method on an Array would misread the value. A variable that has changed
	// its kind since the lookup ends here.
	if (!_VariantCall::type_funcs || index >= (uint64_t)list.size() || get_builtin_method_type(p_handle) != type) {
		return false;
	}
	r_error.error = CallError::CALL_OK;
	// The bounds were tested just above, so the entry is read through the raw pointer.
	const _VariantCall::FuncData &fd = *list.ptr()[index];
	// With the full count no default is needed, which leaves the kinds as the one thing to
	// compare.
	if (p_argcount == fd.arg_count) {
		// Every argument given, each of its declared kind (or any kind
		// declared): what FuncData::call's checks pass, without them.
		const Variant::Type *const declared = fd.arg_types.ptr();
		// i stops at the first argument that isn't of the declared kind. Reaching p_argcount means
		// that they all fit; a method without arguments gets there at once.
		int i = 0;
		while (i < p_argcount && (declared[i] == NIL || declared[i] == p_args[i]->type)) {
			i++;
		}
		if (i == p_argcount) {
			// r_error already says CALL_OK, so nothing remains to be set.
			fd.func(r_ret, *this, p_args);
			return true;
		}
	}
	// Reached by a wrong or short count and by an argument of another kind. FuncData::call then
	// fills the default, accepts a convertible kind or writes the error.
	fd.call(r_ret, *this, p_args, p_argcount, r_error);
	return true;
}

// Answers for objects by asking the instance, for the other kinds by looking in the table.
bool Variant::has_method(const StringName &p_method) const {
	if (type == OBJECT) {
		// A plain object is looked up in the instance table (under its lock)
		// whether or not a debugger runs: a freed one has no methods.
		Object *obj = _get_object_checked();
		if (!obj) {
			return false;
		}
		// The object decides with its own has_method, so the answer can differ between two
		// Variants of kind OBJECT.
		return obj->has_method(p_method);
	}
	if (!_VariantCall::type_funcs) {
		return false;
	}
	// The value's own type is the index; a name is found just when a row was registered for
	// exactly this kind, since conversions of the receiver play no part.
	return _VariantCall::type_funcs[type].functions.has(p_method);
}

// Appends to p_list without clearing it. An OBJECT lists nothing here, as no row has that receiver
// kind; unlike has_method, this function doesn't ask the instance.
void Variant::get_method_list(List<MethodInfo> *p_list) const {
	CHECK_NULL(p_list);
	if (!_VariantCall::type_funcs) {
		return;
	}
	for (const Map<StringName, _VariantCall::FuncData>::Element *E = _VariantCall::type_funcs[type].functions.front(); E; E = E->next()) {
		const _VariantCall::FuncData &fd = E->get();
		MethodInfo mi;
		mi.name = E->key();
		// Both lists were filled by the same loop in addfunc, so index i is valid in each.
		for (int i = 0; i < fd.arg_types.size(); i++) {
			mi.arguments.push_back(PropertyInfo(fd.arg_types[i], fd.arg_names[i]));
		}
		// Passed on in the stored order, where the last entry serves the first missing argument.
		// With at most one default per method, it belongs to the last argument.
		mi.default_arguments = fd.default_args;
		mi.return_val.type = fd.return_type;
		// A kind of NIL alone would look like "returns nothing". The name "ret" is what sets
		// "xform", which gives a value of varying kind, apart from a method such as "clear".
		if (fd.returns) {
			mi.return_val.name = "ret";
		}
		p_list->push_back(mi);
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Construction

// The value of kind p_type made from one argument that can_convert accepts.
static Variant _construct_from_one(Variant::Type p_type, const Variant &p_arg) {
	// Each case names the C++ type explicitly, so that Variant's operator for that type does the
	// conversion and the matching Variant constructor fixes the kind of the result. construct has
	// handled an argument of the same kind before, and has refused those that can't be converted.
	switch (p_type) {
		case Variant::NIL: return Variant();
		case Variant::BOOL: return Variant(bool(p_arg));
		case Variant::INT: return Variant(int(p_arg));
		case Variant::REAL: return Variant(double(p_arg));
		case Variant::STRING: return Variant(String(p_arg));
		case Variant::VECTOR2: return Variant(Vector2(p_arg));
		case Variant::RECT2: return Variant(Rect2(p_arg));
		case Variant::VECTOR3: return Variant(Vector3(p_arg));
		case Variant::MATRIX32: return Variant(Matrix32(p_arg));
		case Variant::PLANE: return Variant(Plane(p_arg));
		case Variant::QUAT: return Variant(Quat(p_arg));
		case Variant::_AABB: return Variant(AABB(p_arg));
		case Variant::MATRIX3: return Variant(Matrix3(p_arg));
		case Variant::TRANSFORM: return Variant(Transform(p_arg));
		// A text reads as HTML notation, anything else as a packed colour.
		case Variant::COLOR: return p_arg.get_type() == Variant::STRING ? Variant(Color::html(p_arg)) : Variant(Color::hex(uint32_t(p_arg)));
		case Variant::IMAGE: return Variant(Image(p_arg));
		case Variant::NODE_PATH: return Variant(NodePath(p_arg));
		case Variant::_RID: return Variant(RID(p_arg));
		// The cast picks Variant's conversion to an object pointer, so the result is of kind
		// OBJECT even if the pointer is null.
		case Variant::OBJECT: return Variant((Object *)p_arg);
		case Variant::INPUT_EVENT: return Variant(InputEvent(p_arg));
		case Variant::DICTIONARY: return Variant(Dictionary(p_arg));
		case Variant::ARRAY: return Variant(Array(p_arg));
		case Variant::RAW_ARRAY: return Variant(DVector<uint8_t>(p_arg));
		case Variant::INT_ARRAY: return Variant(DVector<int>(p_arg));
		case Variant::REAL_ARRAY: return Variant(DVector<real_t>(p_arg));
		case Variant::STRING_ARRAY: return Variant(DVector<String>(p_arg));
		case Variant::VECTOR2_ARRAY: return Variant(DVector<Vector2>(p_arg));
		case Variant::VECTOR3_ARRAY: return Variant(DVector<Vector3>(p_arg));
		case Variant::COLOR_ARRAY: return Variant(DVector<Color>(p_arg));
		// The cases above cover the 29 kinds, so this is met just by a value outside the enum.
		default: return Variant();
	}
}

// The empty or neutral value of a kind, used when construct gets no arguments. The result has the
// kind asked for, so an empty Array or a null object is still told apart from Nil by its type.
static Variant _construct_default(Variant::Type p_type) {
	switch (p_type) {
		case Variant::NIL: return Variant();
		// The type of the literal chooses the Variant constructor: false gives BOOL, 0 gives INT
		// and 0.0 gives REAL, though the three have the same numeric value.
		case Variant::BOOL: return Variant(false);
		case Variant::INT: return Variant(0);
		case Variant::REAL: return Variant(0.0);
		case Variant::STRING: return Variant(String());
		case Variant::VECTOR2: return Variant(Vector2());
		case Variant::RECT2: return Variant(Rect2());
		case Variant::VECTOR3: return Variant(Vector3());
		case Variant::MATRIX32: return Variant(Matrix32());
		case Variant::PLANE: return Variant(Plane());
		// Spelled out as the identity rotation, with w = 1; four zeros would not be a rotation at
		// all.
		case Variant::QUAT: return Variant(Quat(0, 0, 0, 1));
		case Variant::_AABB: return Variant(AABB());
		case Variant::MATRIX3: return Variant(Matrix3());
		case Variant::TRANSFORM: return Variant(Transform());
		// Opaque black: the alpha is 1, so a colour made without arguments is visible.
		case Variant::COLOR: return Variant(Color(0, 0, 0, 1));
		case Variant::IMAGE: return Variant(Image());
		case Variant::NODE_PATH: return Variant(NodePath());
		case Variant::_RID: return Variant(RID());
		// The cast gives the null a type, which selects the constructor for object pointers; a
		// bare nullptr would not say which one is meant.
		case Variant::OBJECT: return Variant((Object *)nullptr);
		case Variant::INPUT_EVENT: return Variant(InputEvent());
		case Variant::DICTIONARY: return Variant(Dictionary());
		case Variant::ARRAY: return Variant(Array());
		case Variant::RAW_ARRAY: return Variant(DVector<uint8_t>());
		case Variant::INT_ARRAY: return Variant(DVector<int>());
		case Variant::REAL_ARRAY: return Variant(DVector<real_t>());
		case Variant::STRING_ARRAY: return Variant(DVector<String>());
		case Variant::VECTOR2_ARRAY: return Variant(DVector<Vector2>());
		case Variant::VECTOR3_ARRAY: return Variant(DVector<Vector3>());
		case Variant::COLOR_ARRAY: return Variant(DVector<Color>());
		default: return Variant();
	}
}

// Makes a value of the given kind in three ways, by argument count: none gives the default, one is
// copied or converted, more go to the registered constructors. On failure it returns Nil with
// r_error set, so a caller must look at r_error, as Nil is also a valid result for kind NIL.
Variant Variant::construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error) {
	// Set before the range check, because that check returns from inside the macro and a caller
	// with a bad kind must still find an error here.
	r_error.error = CallError::CALL_INVALID_METHOD;
	CHECK_INDEX_V(p_type, VARIANT_MAX, Variant());
	r_error.error = CallError::CALL_OK;

	if (p_argcount == 0) {
		return _construct_default(p_type);
	}
	if (p_argcount == 1) {
		const Variant &arg = *p_args[0];
		// An argument of the kind asked for is returned as a copy of the Variant. Doing this first
		// keeps it away from conversions, for instance a colour from being read as packed bits.
		if (arg.type == p_type) {
			return arg;
		}
		// With a single argument a kind that doesn't convert is reported as a missing constructor,
		// not as an invalid argument: each convertible kind counts as a "from" constructor of its
		// own, and this one doesn't exist.
		if (!can_convert(arg.type, p_type)) {
			r_error.error = CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		return _construct_from_one(p_type, arg);
	}
	// A negative count would match no record, so it is refused together with the case where the
	// table isn't there.
	if (p_argcount < 0 || !_VariantCall::construct_funcs) {
		r_error.error = CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	// Looks for a record with the given count. Rect2 with four arguments passes over "pos, size"
	// and takes "x, y, width, height"; with three it finds none and ends at the error after the
	// loop.
	for (const List<_VariantCall::ConstructData>::Element *E = _VariantCall::construct_funcs[p_type].constructors.front(); E; E = E->next()) {
		const _VariantCall::ConstructData &cd = E->get();
		if (cd.arg_count != p_argcount) {
			continue;
		}
		// The arguments are all checked before the wrapper runs, because the wrapper converts them
		// without looking. The first unsuitable one ends the whole search, which loses nothing as
		// long as no two constructors of a kind have the same count.
		for (int i = 0; i < p_argcount; i++) {
			if (!can_convert(p_args[i]->type, cd.arg_types[i])) {
				r_error.error = CallError::CALL_INVALID_ARGUMENT;
				r_error.argument = i;
				r_error.expected = cd.arg_types[i];
				return Variant();
			}
		}
		// The wrapper assigns its result to this fresh Nil.
		Variant v;
		cd.func(v, p_args);
		return v;
	}
	// No record has this count, so there is no argument to point at and the other error fields are
	// left alone.
	r_error.error = CallError::CALL_INVALID_METHOD;
	return Variant();
}

// Describes the ways to make a value of the kind: first the registered constructors, then one
// entry for each other kind that converts to it. The names are all that of the kind itself, so the
// entries differ in their arguments alone. The call without arguments isn't listed. Entries are
// appended to p_list.
void Variant::get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list) {
	CHECK_INDEX(p_type, VARIANT_MAX);
	CHECK_NULL(p_list);
	const String name = get_type_name(p_type);
	if (_VariantCall::construct_funcs) {
		for (const List<_VariantCall::ConstructData>::Element *E = _VariantCall::construct_funcs[p_type].constructors.front(); E; E = E->next()) {
			const _VariantCall::ConstructData &cd = E->get();
			MethodInfo mi;
			mi.name = name;
			mi.return_val.type = p_type;
			for (int i = 0; i < cd.arg_count; i++) {
				mi.arguments.push_back(PropertyInfo(cd.arg_types[i], cd.arg_names[i]));
			}
			p_list->push_back(mi);
		}
	}
	for (int i = 0; i < VARIANT_MAX; i++) {
		// The kind itself is left out of the list, although construct accepts it and returns a
		// copy. The kinds listed are judged by can_convert, the same test that construct makes for
		// one argument.
		if (i == p_type || !can_convert(Variant::Type(i), p_type)) {
			continue;
		}
		MethodInfo mi;
		mi.name = name;
		mi.return_val.type = p_type;
		// The argument is called "from" whatever its kind, which marks these entries as
		// conversions.
		mi.arguments.push_back(PropertyInfo(Variant::Type(i), "from"));
		p_list->push_back(mi);
	}
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Integer constants

void Variant::get_numeric_constants_for_type(Variant::Type p_type, List<StringName> *p_constants) {
	CHECK_INDEX(p_type, Variant::VARIANT_MAX);
	CHECK_NULL(p_constants);
	if (!_VariantCall::constant_data) {
		return;
	}
	// The names come in the order of the map, not in that of the rows in register_constants. They
	// are appended to what p_constants already holds.
	for (const Map<StringName, int>::Element *E = _VariantCall::constant_data[p_type].values.front(); E; E = E->next()) {
		p_constants->push_back(E->key());
	}
}

bool Variant::has_numeric_constant(Variant::Type p_type, const StringName &p_value) {
	CHECK_INDEX_V(p_type, Variant::VARIANT_MAX, false);
	// The table pointer is tested first, so before registration the answer is false and the null
	// table isn't indexed.
	return _VariantCall::constant_data && _VariantCall::constant_data[p_type].values.has(p_value);
}

// An unknown name gives 0 through the check below. A caller that has to tell a missing constant
// from one whose value is 0 must ask has_numeric_constant first.
int Variant::get_numeric_constant_value(Variant::Type p_type, const StringName &p_value) {
	CHECK_INDEX_V(p_type, Variant::VARIANT_MAX, 0);
	// E is null both when the table is absent and when the name is unknown, so one check serves
	// the two cases.
	const Map<StringName, int>::Element *E = _VariantCall::constant_data ? _VariantCall::constant_data[p_type].values.find(p_value) : nullptr;
	CHECK_COND_V(!E, 0);
	return E->get();
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] Wrappers that do work of their own

// The bytes of an 8-bit text without its terminating zero.
static DVector<uint8_t> _bytes_of(const CharString &p_text) {
	DVector<uint8_t> out;
	const int n = p_text.length();
	// An empty text, or a failed allocation, returns before the write access is opened. The order
	// inside the test matters: resize is tried just when there is something to store.
	if (n == 0 || out.resize(n) != OK) {
		return out;
	}
	DVector<uint8_t>::Write w = out.write();
	if (w.ptr()) {
		// n counts the characters without the terminator, so exactly the whole array is filled.
		memcpy(w.ptr(), p_text.get_data(), n);
	}
	return out;
}

// Builds a zero-terminated copy, because String's constructor from a char pointer reads up to the
// first zero. A zero byte inside the array therefore ends the text: 72, 105, 0, 33 gives "Hi".
static String _string_from_ascii(const DVector<uint8_t> &p_bytes) {
	const int n = p_bytes.size();
	if (n == 0) {
		return String();
	}
	CharString cs;
	// One more than the byte count, for the terminator. If the memory can't be had, the result is
	// an empty text.
	if (cs.resize(n + 1) != OK) {
		return String();
	}
	DVector<uint8_t>::Read r = p_bytes.read();
	for (int i = 0; i < n; i++) {
		cs.set(i, (char)r[i]);
	}
	// Position n is the extra place from the resize above. Without this zero, String would read on
	// past the end of the buffer.
	cs.set(n, 0);
	return String(cs.get_data());
}

static String _string_from_utf8(const DVector<uint8_t> &p_bytes) {
	String s;
	const int n = p_bytes.size();
	// For an empty array the read access isn't opened and s stays empty.
	if (n > 0) {
		DVector<uint8_t>::Read r = p_bytes.read();
		// The length is passed along, so the bytes need no terminator and can be parsed where they
		// are, without the copy that _string_from_ascii makes.
		s.parse_utf8((const char *)r.ptr(), n);
	}
	return s;
}

// Grown elements are value-initialised (zero numbers, empty texts) rather
// than left as whatever the pool block held, which a later get would read.
template <class T>
static void _pool_resize(DVector<T> &p_array, int p_size) {
	// Must be read before the resize, since the loop below starts where the old elements end.
	const int old_size = p_array.size();
	// A failed resize and a shrink both leave nothing new to initialise.
	if (p_array.resize(p_size) != OK || p_size <= old_size) {
		return;
	}
	typename DVector<T>::Write w = p_array.write();
	if (!w.ptr()) {
		return;
	}
	// Growing from 3 to 5 elements writes indices 3 and 4; the first three keep their values.
	for (int i = old_size; i < p_size; i++) {
		w[i] = T();
	}
}

// Moves each channel, alpha included, from p_a towards p_b: 0.2 and 0.6 with p_t = 0.5 give 0.4.
// p_t isn't clamped, so 1.5 goes on past p_b, to 0.8 in this example.
static Color _color_lerp(const Color &p_a, const Color &p_b, float p_t) {
	return Color(p_a.r + (p_b.r - p_a.r) * p_t, p_a.g + (p_b.g - p_a.g) * p_t, p_a.b + (p_b.b - p_a.b) * p_t, p_a.a + (p_b.a - p_a.a) * p_t);
}

// p_over composited onto p_under.
static Color _color_blend(const Color &p_under, const Color &p_over) {
	// The share of p_under that still shows through p_over. With p_over.a = 0.5 and p_under.a =
	// 0.5, sa is 0.5 and the resulting alpha ra is 0.5 + 0.5 * 0.5 = 0.75.
	const float sa = 1.0f - p_over.a;
	const float ra = p_over.a + p_under.a * sa;
	// Two fully transparent colours give ra = 0, and dividing by it below would produce infinities
	// or NaN. A NaN alpha is caught as well, since it compares unequal to 0.
	if (ra == 0 || Math::is_nan(ra)) {
		return Color(0, 0, 0, 0);
	}
	// The channels aren't stored multiplied by alpha. The sums below weight each colour by its
	// alpha, so they have to be divided by the total to come back to plain channel values. With ra
	// = 0.75, p_under has a weight of 0.25 / 0.75 and p_over one of 0.5 / 0.75.
	const float inv = 1.0f / ra;
	return Color((p_under.r * p_under.a * sa + p_over.r * p_over.a) * inv,
			(p_under.g * p_under.a * sa + p_over.g * p_over.a) * inv,
			(p_under.b * p_under.a * sa + p_over.b * p_over.a) * inv, ra);
}

// The vector methods whose result kind follows the argument's exact kind
// (no conversion); any other kind gives Nil.
static Variant _m32_xform(const Matrix32 &p_m, const Variant &p_v, bool p_inverse) {
	// The kind is read from the Variant because the method declares its argument as NIL, which
	// lets FuncData::call pass anything. The explicit Vector2 then picks the matching overload of
	// xform.
	if (p_v.get_type() == Variant::VECTOR2) {
		return p_inverse ? p_m.xform_inv(Vector2(p_v)) : p_m.xform(Vector2(p_v));
	}
	if (p_v.get_type() == Variant::RECT2) {
		return p_inverse ? p_m.xform_inv(Rect2(p_v)) : p_m.xform(Rect2(p_v));
	}
	// An unsupported kind isn't an error to the caller: r_error stays CALL_OK and the result is
	// Nil.
	return Variant();
}

static Variant _m32_basis_xform(const Matrix32 &p_m, const Variant &p_v, bool p_inverse) {
	// The basis forms accept a Vector2 alone; a Rect2, which _m32_xform handles, gives Nil here.
	if (p_v.get_type() != Variant::VECTOR2) {
		return Variant();
	}
	return p_inverse ? p_m.basis_xform_inv(Vector2(p_v)) : p_m.basis_xform(Vector2(p_v));
}

static Variant _transform_xform(const Transform &p_t, const Variant &p_v, bool p_inverse) {
	// Points, planes and boxes each have an overload of their own, and the result keeps the kind
	// of the argument. p_inverse selects xform_inv, so the two registered methods share this one
	// switch.
	switch (p_v.get_type()) {
		case Variant::VECTOR3: return p_inverse ? p_t.xform_inv(Vector3(p_v)) : p_t.xform(Vector3(p_v));
		case Variant::PLANE: return p_inverse ? p_t.xform_inv(Plane(p_v)) : p_t.xform(Plane(p_v));
		case Variant::_AABB: return p_inverse ? p_t.xform_inv(AABB(p_v)) : p_t.xform(AABB(p_v));
		default: return Variant();
	}
}

// The plane intersections give the point, or Nil when there is none.
static Variant _point_or_nil(bool p_hit, const Vector3 &p_point) {
	// The explicit Variant on one side gives both branches the same type. When p_hit is false,
	// p_point isn't used, so it may hold anything.
	return p_hit ? Variant(p_point) : Variant();
}

//////////////////////////////////////////////////////////////////////////////
// [SECTION] The rows: methods, constructors, constants

// A wrapper whose result is the expression (self: the receiver, A(i): the
// arguments), and one that only acts on the receiver.
#define A(m_i) (*p_args[m_i])
// The lambda captures nothing and so converts to a plain MethodWrapper pointer. The local self
// hides the template of the same name, hence the qualified call. The result is finished in m_ret
// before r_ret changes, so the expression can still read the receiver and the arguments. The casts
// to void quiet the warnings in rows that don't use self or p_args.
#define FN(m_T, ...)                                                        \
	[](Variant &r_ret, Variant &p_self, const Variant **p_args) {           \
		m_T &self = _VariantCall::self<m_T>(p_self);                        \
		(void)self;                                                         \
		(void)p_args;                                                       \
		Variant m_ret(__VA_ARGS__); /* handed over: no count taken */      \
		swap(r_ret, m_ret);                                                 \
	}
// The result parameter has no name because these methods leave it alone, so the caller keeps the
// Nil it passed in. The rows that use this macro are declared with result kind NIL, which makes
// returns false for them.
#define DO(m_T, ...)                                                        \
	[](Variant &, Variant &p_self, const Variant **p_args) {                \
		m_T &self = _VariantCall::self<m_T>(p_self);                        \
		(void)p_args;                                                       \
		__VA_ARGS__;                                                        \
	}

// The five rows every typed pool array has.
#define POOL_ROWS(m_kind, m_T, m_elem_kind, m_elem_name)                                                                                      \
	{ V::m_kind, V::INT, "size", FN(DVector<m_T>, self.size()), D_NONE, {} },                                                                  \
	{ V::m_kind, V::NIL, "set", DO(DVector<m_T>, self.set(A(0), (m_T)A(1))), D_NONE, { { V::INT, "idx" }, { V::m_elem_kind, m_elem_name } } }, \
	{ V::m_kind, V::m_elem_kind, "get", FN(DVector<m_T>, self.get(A(0))), D_NONE, { { V::INT, "idx" } } },                                     \
	{ V::m_kind, V::NIL, "push_back", DO(DVector<m_T>, self.push_back((m_T)A(0))), D_NONE, { { V::m_elem_kind, m_elem_name } } },               \
	{ V::m_kind, V::NIL, "resize", DO(DVector<m_T>, _pool_resize(self, A(0))), D_NONE, { { V::INT, "idx" } } }

// The one default value a row may have.
enum DefaultArg {
	// Gives an empty default list, so that FuncData::call refuses a call with any argument
	// missing.
	D_NONE,
	D_ZERO, // int 0
	D_ONE, // int 1
	// Used by "rfind" and "rfindn" for a "from" that the caller leaves out.
	D_MINUS_ONE, // int -1
	// A bool, so it matches the "allow_empty" and "with_alpha" arguments without a conversion.
	D_TRUE,
	D_EPSILON, // float 1e-05
};

// One method: receiver kind, result kind, name, wrapper, default, arguments
// (an entry with a null name ends them). Constant data: registering is one
// loop over it, which keeps this file quick to compile.
struct MethodRow {
	// Chooses the map in which the method is stored. The wrapper in the same row must read the
	// receiver as the C++ type of this kind, for nothing compares the two.
	Variant::Type type;
	// NIL both for methods that only act on the receiver and for the transforms of varying result
	// kind, which are marked after the loop over the rows.
	Variant::Type return_type;
	// A plain C string, so that the table needs no StringName to be made before register_methods
	// runs.
	const char *name;
	_VariantCall::MethodWrapper func;
	// Serves the last declared argument of the row; an argument before it must be given by the
	// caller.
	DefaultArg default_arg;
	// Entries that a row doesn't list are zeroed by aggregate initialisation, which gives them the
	// null name that ends the list. A row with {} thus has no arguments.
	struct {
		Variant::Type type;
		const char *name;
	} args[_VariantCall::MAX_ARGS];
};

// Needs type_funcs to be allocated. The order of the rows fixes each method's index in func_list:
// a row added in the middle shifts the ones after it, and with them the handles from
// find_builtin_method, so handles are no good as values to store outside the running program.
void _VariantCall::register_methods() {
	typedef Variant V;
	static const MethodRow rows[] = {

	// String
	{ V::STRING, V::INT, "casecmp_to", FN(String, self.casecmp_to(A(0))), D_NONE, { { V::STRING, "to" } } },
	{ V::STRING, V::INT, "nocasecmp_to", FN(String, self.nocasecmp_to(A(0))), D_NONE, { { V::STRING, "to" } } },
	{ V::STRING, V::INT, "length", FN(String, self.length()), D_NONE, {} },
	{ V::STRING, V::STRING, "substr", FN(String, self.substr(A(0), A(1))), D_NONE, { { V::INT, "from" }, { V::INT, "len" } } },
	{ V::STRING, V::INT, "find", FN(String, self.find(A(0), A(1))), D_ZERO, { { V::STRING, "what" }, { V::INT, "from" } } },
	{ V::STRING, V::INT, "find_last", FN(String, self.find_last(A(0))), D_NONE, { { V::STRING, "what" } } },
	{ V::STRING, V::INT, "findn", FN(String, self.findn(A(0), A(1))), D_ZERO, { { V::STRING, "what" }, { V::INT, "from" } } },
	{ V::STRING, V::INT, "rfind", FN(String, self.rfind(A(0), A(1))), D_MINUS_ONE, { { V::STRING, "what" }, { V::INT, "from" } } },
	{ V::STRING, V::INT, "rfindn", FN(String, self.rfindn(A(0), A(1))), D_MINUS_ONE, { { V::STRING, "what" }, { V::INT, "from" } } },
	{ V::STRING, V::BOOL, "match", FN(String, self.match(A(0))), D_NONE, { { V::STRING, "expr" } } },
	{ V::STRING, V::BOOL, "matchn", FN(String, self.matchn(A(0))), D_NONE, { { V::STRING, "expr" } } },
	{ V::STRING, V::BOOL, "begins_with", FN(String, self.begins_with(String(A(0)))), D_NONE, { { V::STRING, "text" } } },
	{ V::STRING, V::STRING, "replace", FN(String, self.replace(String(A(0)), String(A(1)))), D_NONE, { { V::STRING, "what" }, { V::STRING, "forwhat" } } },
	{ V::STRING, V::STRING, "replacen", FN(String, self.replacen(A(0), A(1))), D_NONE, { { V::STRING, "what" }, { V::STRING, "forwhat" } } },
	{ V::STRING, V::STRING, "insert", FN(String, self.insert(A(0), A(1))), D_NONE, { { V::INT, "pos" }, { V::STRING, "what" } } },
	{ V::STRING, V::STRING, "capitalize", FN(String, self.capitalize()), D_NONE, {} },
	{ V::STRING, V::STRING_ARRAY, "split", FN(String, self.split(A(0), A(1))), D_TRUE, { { V::STRING, "divisor" }, { V::BOOL, "allow_empty" } } },
	{ V::STRING, V::REAL_ARRAY, "split_floats", FN(String, self.split_floats(A(0), A(1))), D_TRUE, { { V::STRING, "divisor" }, { V::BOOL, "allow_empty" } } },
	{ V::STRING, V::STRING, "to_upper", FN(String, self.to_upper()), D_NONE, {} },
	{ V::STRING, V::STRING, "to_lower", FN(String, self.to_lower()), D_NONE, {} },
	{ V::STRING, V::STRING, "left", FN(String, self.left(A(0))), D_NONE, { { V::INT, "pos" } } },
	{ V::STRING, V::STRING, "right", FN(String, self.right(A(0))), D_NONE, { { V::INT, "pos" } } },
	{ V::STRING, V::STRING, "strip_edges", FN(String, self.strip_edges()), D_NONE, {} },
	{ V::STRING, V::STRING, "extension", FN(String, self.extension()), D_NONE, {} },
	{ V::STRING, V::STRING, "basename", FN(String, self.basename()), D_NONE, {} },
	{ V::STRING, V::STRING, "plus_file", FN(String, self.plus_file(A(0))), D_NONE, { { V::STRING, "file" } } },
	{ V::STRING, V::INT, "ord_at", FN(String, (int)self.ord_at(A(0))), D_NONE, { { V::INT, "at" } } },
	{ V::STRING, V::INT, "hash", FN(String, self.hash()), D_NONE, {} },
	{ V::STRING, V::STRING, "md5_text", FN(String, self.md5_text()), D_NONE, {} },
	{ V::STRING, V::RAW_ARRAY, "md5_buffer", FN(String, self.md5_buffer()), D_NONE, {} },
	{ V::STRING, V::BOOL, "empty", FN(String, self.length() == 0), D_NONE, {} },
	{ V::STRING, V::BOOL, "is_abs_path", FN(String, self.is_abs_path()), D_NONE, {} },
	{ V::STRING, V::BOOL, "is_rel_path", FN(String, self.is_rel_path()), D_NONE, {} },
	{ V::STRING, V::STRING, "get_base_dir", FN(String, self.get_base_dir()), D_NONE, {} },
	{ V::STRING, V::STRING, "get_file", FN(String, self.get_file()), D_NONE, {} },
	{ V::STRING, V::STRING, "xml_escape", FN(String, self.xml_escape(false)), D_NONE, {} },
	{ V::STRING, V::STRING, "xml_unescape", FN(String, self.xml_unescape()), D_NONE, {} },
	{ V::STRING, V::STRING, "percent_encode", FN(String, self.percent_encode()), D_NONE, {} },
	{ V::STRING, V::STRING, "percent_decode", FN(String, self.percent_decode()), D_NONE, {} },
	{ V::STRING, V::BOOL, "is_valid_identifier", FN(String, self.is_valid_identifier()), D_NONE, {} },
	{ V::STRING, V::BOOL, "is_valid_integer", FN(String, self.is_valid_integer()), D_NONE, {} },
	{ V::STRING, V::BOOL, "is_valid_float", FN(String, self.is_valid_float()), D_NONE, {} },
	{ V::STRING, V::BOOL, "is_valid_html_color", FN(String, Color::html_is_valid(self)), D_NONE, {} },
	{ V::STRING, V::BOOL, "is_valid_ip_address", FN(String, self.is_valid_ip_address()), D_NONE, {} },
	{ V::STRING, V::INT, "to_int", FN(String, self.to_int()), D_NONE, {} },
	{ V::STRING, V::REAL, "to_float", FN(String, self.to_float()), D_NONE, {} },
	{ V::STRING, V::INT, "hex_to_int", FN(String, self.hex_to_int()), D_NONE, {} },
	{ V::STRING, V::STRING, "pad_decimals", FN(String, self.pad_decimals(A(0))), D_NONE, { { V::INT, "digits" } } },
	{ V::STRING, V::STRING, "pad_zeros", FN(String, self.pad_zeros(A(0))), D_NONE, { { V::INT, "digits" } } },
	{ V::STRING, V::RAW_ARRAY, "to_ascii", FN(String, _bytes_of(self.ascii(false))), D_NONE, {} },
	{ V::STRING, V::RAW_ARRAY, "to_utf8", FN(String, _bytes_of(self.utf8())), D_NONE, {} },

	// Vector2
	{ V::VECTOR2, V::VECTOR2, "normalized", FN(Vector2, self.normalized()), D_NONE, {} },
	{ V::VECTOR2, V::REAL, "length", FN(Vector2, self.length()), D_NONE, {} },
	{ V::VECTOR2, V::REAL, "atan2", FN(Vector2, self.atan2()), D_NONE, {} },
	{ V::VECTOR2, V::REAL, "length_squared", FN(Vector2, self.length_squared()), D_NONE, {} },
	{ V::VECTOR2, V::REAL, "distance_to", FN(Vector2, self.distance_to(A(0))), D_NONE, { { V::VECTOR2, "to" } } },
	{ V::VECTOR2, V::REAL, "distance_squared_to", FN(Vector2, self.distance_squared_to(A(0))), D_NONE, { { V::VECTOR2, "to" } } },
	{ V::VECTOR2, V::REAL, "angle_to", FN(Vector2, self.angle_to(A(0))), D_NONE, { { V::VECTOR2, "to" } } },
	{ V::VECTOR2, V::REAL, "angle_to_point", FN(Vector2, self.angle_to_point(A(0))), D_NONE, { { V::VECTOR2, "to" } } },
	{ V::VECTOR2, V::VECTOR2, "linear_interpolate", FN(Vector2, self.linear_interpolate(A(0), A(1))), D_NONE, { { V::VECTOR2, "b" }, { V::REAL, "t" } } },
	{ V::VECTOR2, V::VECTOR2, "cubic_interpolate", FN(Vector2, self.cubic_interpolate(A(0), A(1), A(2), A(3))), D_NONE, { { V::VECTOR2, "b" }, { V::VECTOR2, "pre_a" }, { V::VECTOR2, "post_b" }, { V::REAL, "t" } } },
	{ V::VECTOR2, V::VECTOR2, "rotated", FN(Vector2, self.rotated(A(0))), D_NONE, { { V::REAL, "phi" } } },
	{ V::VECTOR2, V::VECTOR2, "tangent", FN(Vector2, self.tangent()), D_NONE, {} },
	{ V::VECTOR2, V::VECTOR2, "floor", FN(Vector2, self.floor()), D_NONE, {} },
	{ V::VECTOR2, V::VECTOR2, "floorf", FN(Vector2, self.floor()), D_NONE, {} },
	{ V::VECTOR2, V::VECTOR2, "snapped", FN(Vector2, self.snapped(A(0))), D_NONE, { { V::VECTOR2, "by" } } },
	{ V::VECTOR2, V::REAL, "get_aspect", FN(Vector2, self.get_aspect()), D_NONE, {} },
	{ V::VECTOR2, V::REAL, "dot", FN(Vector2, self.dot(A(0))), D_NONE, { { V::VECTOR2, "with" } } },
	{ V::VECTOR2, V::VECTOR2, "slide", FN(Vector2, self.slide(A(0))), D_NONE, { { V::VECTOR2, "vec" } } },
	{ V::VECTOR2, V::VECTOR2, "reflect", FN(Vector2, self.reflect(A(0))), D_NONE, { { V::VECTOR2, "vec" } } },

	// Rect2
	{ V::RECT2, V::REAL, "get_area", FN(Rect2, self.get_area()), D_NONE, {} },
	{ V::RECT2, V::BOOL, "intersects", FN(Rect2, self.intersects(A(0))), D_NONE, { { V::RECT2, "b" } } },
	{ V::RECT2, V::BOOL, "encloses", FN(Rect2, self.encloses(A(0))), D_NONE, { { V::RECT2, "b" } } },
	{ V::RECT2, V::BOOL, "has_no_area", FN(Rect2, self.has_no_area()), D_NONE, {} },
	{ V::RECT2, V::RECT2, "clip", FN(Rect2, self.clip(A(0))), D_NONE, { { V::RECT2, "b" } } },
	{ V::RECT2, V::RECT2, "merge", FN(Rect2, self.merge(A(0))), D_NONE, { { V::RECT2, "b" } } },
	{ V::RECT2, V::BOOL, "has_point", FN(Rect2, self.has_point(A(0))), D_NONE, { { V::VECTOR2, "point" } } },
	{ V::RECT2, V::RECT2, "grow", FN(Rect2, self.grow(A(0))), D_NONE, { { V::REAL, "by" } } },
	{ V::RECT2, V::RECT2, "expand", FN(Rect2, self.expand(A(0))), D_NONE, { { V::VECTOR2, "to" } } },

	// Vector3
	{ V::VECTOR3, V::INT, "min_axis", FN(Vector3, self.min_axis()), D_NONE, {} },
	{ V::VECTOR3, V::INT, "max_axis", FN(Vector3, self.max_axis()), D_NONE, {} },
	{ V::VECTOR3, V::REAL, "length", FN(Vector3, self.length()), D_NONE, {} },
	{ V::VECTOR3, V::REAL, "length_squared", FN(Vector3, self.length_squared()), D_NONE, {} },
	{ V::VECTOR3, V::VECTOR3, "normalized", FN(Vector3, self.normalized()), D_NONE, {} },
	{ V::VECTOR3, V::VECTOR3, "inverse", FN(Vector3, self.inverse()), D_NONE, {} },
	{ V::VECTOR3, V::VECTOR3, "snapped", FN(Vector3, self.snapped(A(0))), D_NONE, { { V::REAL, "by" } } },
	{ V::VECTOR3, V::VECTOR3, "rotated", FN(Vector3, self.rotated(A(0), A(1))), D_NONE, { { V::VECTOR3, "axis" }, { V::REAL, "phi" } } },
	{ V::VECTOR3, V::VECTOR3, "linear_interpolate", FN(Vector3, self.linear_interpolate(A(0), A(1))), D_NONE, { { V::VECTOR3, "b" }, { V::REAL, "t" } } },
	{ V::VECTOR3, V::VECTOR3, "cubic_interpolate", FN(Vector3, self.cubic_interpolate(A(0), A(1), A(2), A(3))), D_NONE, { { V::VECTOR3, "b" }, { V::VECTOR3, "pre_a" }, { V::VECTOR3, "post_b" }, { V::REAL, "t" } } },
	{ V::VECTOR3, V::REAL, "dot", FN(Vector3, self.dot(A(0))), D_NONE, { { V::VECTOR3, "b" } } },
	{ V::VECTOR3, V::VECTOR3, "cross", FN(Vector3, self.cross(A(0))), D_NONE, { { V::VECTOR3, "b" } } },
	{ V::VECTOR3, V::VECTOR3, "abs", FN(Vector3, self.abs()), D_NONE, {} },
	{ V::VECTOR3, V::REAL, "distance_to", FN(Vector3, self.distance_to(A(0))), D_NONE, { { V::VECTOR3, "b" } } },
	{ V::VECTOR3, V::REAL, "distance_squared_to", FN(Vector3, self.distance_squared_to(A(0))), D_NONE, { { V::VECTOR3, "b" } } },
	{ V::VECTOR3, V::VECTOR3, "slide", FN(Vector3, self.slide(A(0))), D_NONE, { { V::VECTOR3, "by" } } },
	{ V::VECTOR3, V::VECTOR3, "reflect", FN(Vector3, self.reflect(A(0))), D_NONE, { { V::VECTOR3, "by" } } },

	// Plane
	{ V::PLANE, V::PLANE, "normalized", FN(Plane, self.normalized()), D_NONE, {} },
	{ V::PLANE, V::VECTOR3, "center", FN(Plane, self.center()), D_NONE, {} },
	{ V::PLANE, V::VECTOR3, "get_any_point", FN(Plane, self.get_any_point()), D_NONE, {} },
	{ V::PLANE, V::BOOL, "is_point_over", FN(Plane, self.is_point_over(A(0))), D_NONE, { { V::VECTOR3, "point" } } },
	{ V::PLANE, V::REAL, "distance_to", FN(Plane, self.distance_to(A(0))), D_NONE, { { V::VECTOR3, "point" } } },
	{ V::PLANE, V::BOOL, "has_point", FN(Plane, self.has_point(A(0), A(1))), D_EPSILON, { { V::VECTOR3, "point" }, { V::REAL, "epsilon" } } },
	{ V::PLANE, V::VECTOR3, "project", FN(Plane, self.project(A(0))), D_NONE, { { V::VECTOR3, "point" } } },
	{ V::PLANE, V::VECTOR3, "intersect_3", [](Variant &r_ret, Variant &p_self, const Variant **p_args) {
		// Written out instead of using FN, because the plane's test delivers its point through a
		// pointer and needs a local to put it in.
		Vector3 p;
		// _point_or_nil takes p by reference and reads it in its body, after the intersection has
		// filled it. The order in which the two arguments are evaluated therefore doesn't matter;
		// passing p by value would make it matter.
		r_ret = _point_or_nil(self<Plane>(p_self).intersect_3(A(0), A(1), &p), p); }, D_NONE, { { V::PLANE, "b" }, { V::PLANE, "c" } } },
	{ V::PLANE, V::VECTOR3, "intersects_ray", [](Variant &r_ret, Variant &p_self, const Variant **p_args) {
		Vector3 p;
		// The second argument is declared as a direction, where the segment test in the next row
		// takes an end point. A miss gives Nil, so a script can tell it from a hit at the origin.
		r_ret = _point_or_nil(self<Plane>(p_self).intersects_ray(A(0), A(1), &p), p); }, D_NONE, { { V::VECTOR3, "from" }, { V::VECTOR3, "dir" } } },
	{ V::PLANE, V::VECTOR3, "intersects_segment", [](Variant &r_ret, Variant &p_self, const Variant **p_args) {
		Vector3 p;
		r_ret = _point_or_nil(self<Plane>(p_self).intersects_segment(A(0), A(1), &p), p); }, D_NONE, { { V::VECTOR3, "begin" }, { V::VECTOR3, "end" } } },

	// Quat
	{ V::QUAT, V::REAL, "length", FN(Quat, self.length()), D_NONE, {} },
	{ V::QUAT, V::REAL, "length_squared", FN(Quat, self.length_squared()), D_NONE, {} },
	{ V::QUAT, V::QUAT, "normalized", FN(Quat, self.normalized()), D_NONE, {} },
	{ V::QUAT, V::QUAT, "inverse", FN(Quat, self.inverse()), D_NONE, {} },
	{ V::QUAT, V::REAL, "dot", FN(Quat, self.dot(A(0))), D_NONE, { { V::QUAT, "b" } } },
	{ V::QUAT, V::QUAT, "slerp", FN(Quat, self.slerp(A(0), A(1))), D_NONE, { { V::QUAT, "b" }, { V::REAL, "t" } } },
	{ V::QUAT, V::QUAT, "slerpni", FN(Quat, self.slerpni(A(0), A(1))), D_NONE, { { V::QUAT, "b" }, { V::REAL, "t" } } },
	{ V::QUAT, V::QUAT, "cubic_slerp", FN(Quat, self.cubic_slerp(A(0), A(1), A(2), A(3))), D_NONE, { { V::QUAT, "b" }, { V::QUAT, "pre_a" }, { V::QUAT, "post_b" }, { V::REAL, "t" } } },

	// Color
	{ V::COLOR, V::INT, "to_32", FN(Color, self.to_32()), D_NONE, {} },
	{ V::COLOR, V::INT, "to_ARGB32", FN(Color, self.to_ARGB32()), D_NONE, {} },
	{ V::COLOR, V::REAL, "gray", FN(Color, self.gray()), D_NONE, {} },
	{ V::COLOR, V::COLOR, "inverted", FN(Color, self.inverted()), D_NONE, {} },
	{ V::COLOR, V::COLOR, "contrasted", FN(Color, self.contrasted()), D_NONE, {} },
	{ V::COLOR, V::COLOR, "linear_interpolate", FN(Color, _color_lerp(self, A(0), A(1))), D_NONE, { { V::COLOR, "b" }, { V::REAL, "t" } } },
	{ V::COLOR, V::COLOR, "blend", FN(Color, _color_blend(self, A(0))), D_NONE, { { V::COLOR, "over" } } },
	{ V::COLOR, V::STRING, "to_html", FN(Color, self.to_html(A(0))), D_TRUE, { { V::BOOL, "with_alpha" } } },

	// Image. The int 0 registered for the String, Rect2 and Vector2 arguments
	// converts to none of them, so leaving one out is refused by the call.
	{ V::IMAGE, V::INT, "get_format", FN(Image, (int)self.get_format()), D_NONE, {} },
	{ V::IMAGE, V::INT, "get_width", FN(Image, self.get_width()), D_NONE, {} },
	{ V::IMAGE, V::INT, "get_height", FN(Image, self.get_height()), D_NONE, {} },
	{ V::IMAGE, V::BOOL, "empty", FN(Image, self.empty()), D_NONE, {} },
	{ V::IMAGE, V::COLOR, "get_pixel", FN(Image, self.get_pixel(A(0), A(1), A(2))), D_ZERO, { { V::INT, "x" }, { V::INT, "y" }, { V::INT, "mipmap_level" } } },
	{ V::IMAGE, V::NIL, "put_pixel", DO(Image, self.put_pixel(A(0), A(1), A(2), A(3))), D_ZERO, { { V::INT, "x" }, { V::INT, "y" }, { V::COLOR, "color" }, { V::INT, "mipmap_level" } } },
	{ V::IMAGE, V::IMAGE, "brushed", FN(Image, self.brushed(A(0), A(1), A(2))), D_ZERO, { { V::IMAGE, "src" }, { V::IMAGE, "brush" }, { V::VECTOR2, "pos" } } },
	{ V::IMAGE, V::INT, "load", FN(Image, (int)self.load(A(0))), D_ZERO, { { V::STRING, "path" } } },
	{ V::IMAGE, V::INT, "save_png", FN(Image, (int)self.save_png(A(0))), D_ZERO, { { V::STRING, "path" } } },
	{ V::IMAGE, V::NIL, "brush_transfer", DO(Image, self.brush_transfer(A(0), A(1), A(2))), D_ZERO, { { V::IMAGE, "src" }, { V::IMAGE, "brush" }, { V::VECTOR2, "pos" } } },
	{ V::IMAGE, V::RECT2, "get_used_rect", FN(Image, self.get_used_rect()), D_ZERO, {} },
	{ V::IMAGE, V::IMAGE, "get_rect", FN(Image, self.get_rect(A(0))), D_ZERO, { { V::RECT2, "area" } } },
	{ V::IMAGE, V::IMAGE, "compressed", FN(Image, self.compressed(A(0))), D_ZERO, { { V::INT, "format" } } },
	{ V::IMAGE, V::IMAGE, "decompressed", FN(Image, self.decompressed()), D_ZERO, {} },
	{ V::IMAGE, V::IMAGE, "resized", FN(Image, self.resized(A(0), A(1), A(2))), D_ONE, { { V::INT, "x" }, { V::INT, "y" }, { V::INT, "interpolation" } } },
	{ V::IMAGE, V::RAW_ARRAY, "get_data", FN(Image, self.get_data()), D_NONE, {} },
	{ V::IMAGE, V::NIL, "blit_rect", DO(Image, self.blit_rect(A(0), A(1), A(2))), D_ZERO, { { V::IMAGE, "src" }, { V::RECT2, "src_rect" }, { V::VECTOR2, "dest" } } },
	{ V::IMAGE, V::IMAGE, "converted", FN(Image, self.converted(A(0))), D_ZERO, { { V::INT, "format" } } },

	// RID
	{ V::_RID, V::INT, "get_id", FN(RID, self.get_id()), D_NONE, {} },

	// NodePath
	{ V::NODE_PATH, V::BOOL, "is_absolute", FN(NodePath, self.is_absolute()), D_NONE, {} },
	{ V::NODE_PATH, V::INT, "get_name_count", FN(NodePath, self.get_name_count()), D_NONE, {} },
	{ V::NODE_PATH, V::STRING, "get_name", FN(NodePath, self.get_name(A(0))), D_NONE, { { V::INT, "idx" } } },
	{ V::NODE_PATH, V::INT, "get_subname_count", FN(NodePath, self.get_subname_count()), D_NONE, {} },
	{ V::NODE_PATH, V::STRING, "get_subname", FN(NodePath, self.get_subname(A(0))), D_NONE, { { V::INT, "idx" } } },
	{ V::NODE_PATH, V::STRING, "get_property", FN(NodePath, self.get_property()), D_NONE, {} },
	{ V::NODE_PATH, V::BOOL, "is_empty", FN(NodePath, self.is_empty()), D_NONE, {} },

	// Dictionary
	{ V::DICTIONARY, V::INT, "size", FN(Dictionary, self.size()), D_NONE, {} },
	{ V::DICTIONARY, V::BOOL, "empty", FN(Dictionary, self.empty()), D_NONE, {} },
	{ V::DICTIONARY, V::NIL, "clear", DO(Dictionary, self.clear()), D_NONE, {} },
	{ V::DICTIONARY, V::BOOL, "has", FN(Dictionary, self.has(A(0))), D_NONE, { { V::NIL, "value" } } },
	{ V::DICTIONARY, V::NIL, "erase", DO(Dictionary, self.erase(A(0))), D_NONE, { { V::NIL, "value" } } },
	{ V::DICTIONARY, V::INT, "hash", FN(Dictionary, self.hash()), D_NONE, {} },
	{ V::DICTIONARY, V::ARRAY, "keys", FN(Dictionary, self.keys()), D_NONE, {} },
	{ V::DICTIONARY, V::INT, "parse_json", FN(Dictionary, (int)self.parse_json(A(0))), D_NONE, { { V::STRING, "json" } } },
	{ V::DICTIONARY, V::STRING, "to_json", FN(Dictionary, self.to_json()), D_NONE, {} },

	// Array
	{ V::ARRAY, V::INT, "size", FN(Array, self.size()), D_NONE, {} },
	{ V::ARRAY, V::BOOL, "empty", FN(Array, self.empty()), D_NONE, {} },
	{ V::ARRAY, V::NIL, "clear", DO(Array, self.clear()), D_NONE, {} },
	{ V::ARRAY, V::INT, "hash", FN(Array, self.hash()), D_NONE, {} },
	{ V::ARRAY, V::NIL, "push_back", DO(Array, self.push_back(A(0))), D_NONE, { { V::NIL, "value" } } },
	{ V::ARRAY, V::NIL, "append", DO(Array, self.push_back(A(0))), D_NONE, { { V::NIL, "value" } } },
	{ V::ARRAY, V::NIL, "resize", DO(Array, self.resize(A(0))), D_NONE, { { V::INT, "pos" } } },
	{ V::ARRAY, V::NIL, "insert", DO(Array, self.insert(A(0), A(1))), D_NONE, { { V::INT, "pos" }, { V::NIL, "value" } } },
	{ V::ARRAY, V::NIL, "remove", DO(Array, self.remove(A(0))), D_NONE, { { V::INT, "pos" } } },
	{ V::ARRAY, V::NIL, "erase", DO(Array, self.erase(A(0))), D_NONE, { { V::NIL, "value" } } },
	{ V::ARRAY, V::INT, "find", FN(Array, self.find(A(0))), D_NONE, { { V::NIL, "value" } } },
	{ V::ARRAY, V::NIL, "sort", DO(Array, self.sort()), D_NONE, {} },
	{ V::ARRAY, V::NIL, "sort_custom", DO(Array, self.sort_custom(A(0), A(1))), D_NONE, { { V::OBJECT, "obj" }, { V::STRING, "func" } } },
	{ V::ARRAY, V::NIL, "invert", DO(Array, self.invert()), D_NONE, {} },
	{ V::ARRAY, V::BOOL, "is_shared", FN(Array, self.is_shared()), D_NONE, {} },

	// RawArray, then the typed pool arrays
	{ V::RAW_ARRAY, V::INT, "size", FN(DVector<uint8_t>, self.size()), D_NONE, {} },
	{ V::RAW_ARRAY, V::NIL, "set", DO(DVector<uint8_t>, self.set(A(0), (uint8_t)A(1))), D_NONE, { { V::INT, "idx" }, { V::INT, "byte" } } },
	{ V::RAW_ARRAY, V::INT, "get", FN(DVector<uint8_t>, self.get(A(0))), D_NONE, { { V::INT, "idx" } } },
	{ V::RAW_ARRAY, V::NIL, "push_back", DO(DVector<uint8_t>, self.push_back((uint8_t)A(0))), D_NONE, { { V::INT, "byte" } } },
	{ V::RAW_ARRAY, V::NIL, "resize", DO(DVector<uint8_t>, _pool_resize(self, A(0))), D_NONE, { { V::INT, "idx" } } },
	{ V::RAW_ARRAY, V::STRING, "get_string_from_ascii", FN(DVector<uint8_t>, _string_from_ascii(self)), D_NONE, {} },
	{ V::RAW_ARRAY, V::STRING, "get_string_from_utf8", FN(DVector<uint8_t>, _string_from_utf8(self)), D_NONE, {} },
	POOL_ROWS(INT_ARRAY, int, INT, "integer"),
	POOL_ROWS(REAL_ARRAY, real_t, REAL, "value"),
	POOL_ROWS(STRING_ARRAY, String, STRING, "string"),
	POOL_ROWS(VECTOR2_ARRAY, Vector2, VECTOR2, "vector2"),
	POOL_ROWS(VECTOR3_ARRAY, Vector3, VECTOR3, "vector3"),
	POOL_ROWS(COLOR_ARRAY, Color, COLOR, "color"),

	// AABB
	{ V::_AABB, V::REAL, "get_area", FN(AABB, self.get_area()), D_NONE, {} },
	{ V::_AABB, V::BOOL, "has_no_area", FN(AABB, self.has_no_area()), D_NONE, {} },
	{ V::_AABB, V::BOOL, "has_no_surface", FN(AABB, self.has_no_surface()), D_NONE, {} },
	{ V::_AABB, V::BOOL, "intersects", FN(AABB, self.intersects(A(0))), D_NONE, { { V::_AABB, "with" } } },
	{ V::_AABB, V::BOOL, "encloses", FN(AABB, self.encloses(A(0))), D_NONE, { { V::_AABB, "with" } } },
	{ V::_AABB, V::_AABB, "merge", FN(AABB, self.merge(A(0))), D_NONE, { { V::_AABB, "with" } } },
	{ V::_AABB, V::_AABB, "intersection", FN(AABB, self.intersection(A(0))), D_NONE, { { V::_AABB, "with" } } },
	{ V::_AABB, V::BOOL, "intersects_plane", FN(AABB, self.intersects_plane(A(0))), D_NONE, { { V::PLANE, "plane" } } },
	{ V::_AABB, V::BOOL, "intersects_segment", FN(AABB, self.intersects_segment(A(0), A(1))), D_NONE, { { V::VECTOR3, "from" }, { V::VECTOR3, "to" } } },
	{ V::_AABB, V::BOOL, "has_point", FN(AABB, self.has_point(A(0))), D_NONE, { { V::VECTOR3, "point" } } },
	{ V::_AABB, V::VECTOR3, "get_support", FN(AABB, self.get_support(A(0))), D_NONE, { { V::VECTOR3, "dir" } } },
	{ V::_AABB, V::VECTOR3, "get_longest_axis", FN(AABB, self.get_longest_axis()), D_NONE, {} },
	{ V::_AABB, V::INT, "get_longest_axis_index", FN(AABB, self.get_longest_axis_index()), D_NONE, {} },
	{ V::_AABB, V::REAL, "get_longest_axis_size", FN(AABB, self.get_longest_axis_size()), D_NONE, {} },
	{ V::_AABB, V::VECTOR3, "get_shortest_axis", FN(AABB, self.get_shortest_axis()), D_NONE, {} },
	{ V::_AABB, V::INT, "get_shortest_axis_index", FN(AABB, self.get_shortest_axis_index()), D_NONE, {} },
	{ V::_AABB, V::REAL, "get_shortest_axis_size", FN(AABB, self.get_shortest_axis_size()), D_NONE, {} },
	{ V::_AABB, V::_AABB, "expand", FN(AABB, self.expand(A(0))), D_NONE, { { V::VECTOR3, "to_point" } } },
	{ V::_AABB, V::_AABB, "grow", FN(AABB, self.grow(A(0))), D_NONE, { { V::REAL, "by" } } },
	{ V::_AABB, V::VECTOR3, "get_endpoint", FN(AABB, self.get_endpoint(A(0))), D_NONE, { { V::INT, "idx" } } },

	// Matrix32; the four transforms declare no result kind (it follows the
	// argument's) and are marked as returning one below.
	{ V::MATRIX32, V::MATRIX32, "inverse", FN(Matrix32, self.inverse()), D_NONE, {} },
	{ V::MATRIX32, V::MATRIX32, "affine_inverse", FN(Matrix32, self.affine_inverse()), D_NONE, {} },
	{ V::MATRIX32, V::REAL, "get_rotation", FN(Matrix32, self.get_rotation()), D_NONE, {} },
	{ V::MATRIX32, V::VECTOR2, "get_origin", FN(Matrix32, self.get_origin()), D_NONE, {} },
	{ V::MATRIX32, V::VECTOR2, "get_scale", FN(Matrix32, self.get_scale()), D_NONE, {} },
	{ V::MATRIX32, V::MATRIX32, "orthonormalized", FN(Matrix32, self.orthonormalized()), D_NONE, {} },
	{ V::MATRIX32, V::MATRIX32, "rotated", FN(Matrix32, self.rotated(A(0))), D_NONE, { { V::REAL, "phi" } } },
	{ V::MATRIX32, V::MATRIX32, "scaled", FN(Matrix32, self.scaled(A(0))), D_NONE, { { V::VECTOR2, "scale" } } },
	{ V::MATRIX32, V::MATRIX32, "translated", FN(Matrix32, self.translated(A(0))), D_NONE, { { V::VECTOR2, "offset" } } },
	{ V::MATRIX32, V::NIL, "xform", FN(Matrix32, _m32_xform(self, A(0), false)), D_NONE, { { V::NIL, "v" } } },
	{ V::MATRIX32, V::NIL, "xform_inv", FN(Matrix32, _m32_xform(self, A(0), true)), D_NONE, { { V::NIL, "v" } } },
	{ V::MATRIX32, V::NIL, "basis_xform", FN(Matrix32, _m32_basis_xform(self, A(0), false)), D_NONE, { { V::NIL, "v" } } },
	{ V::MATRIX32, V::NIL, "basis_xform_inv", FN(Matrix32, _m32_basis_xform(self, A(0), true)), D_NONE, { { V::NIL, "v" } } },
	{ V::MATRIX32, V::MATRIX32, "interpolate_with", FN(Matrix32, self.interpolate_with(A(0), A(1))), D_NONE, { { V::MATRIX32, "m" }, { V::REAL, "c" } } },

	// Matrix3
	{ V::MATRIX3, V::MATRIX3, "inverse", FN(Matrix3, self.inverse()), D_NONE, {} },
	{ V::MATRIX3, V::MATRIX3, "transposed", FN(Matrix3, self.transposed()), D_NONE, {} },
	{ V::MATRIX3, V::MATRIX3, "orthonormalized", FN(Matrix3, self.orthonormalized()), D_NONE, {} },
	{ V::MATRIX3, V::REAL, "determinant", FN(Matrix3, self.determinant()), D_NONE, {} },
	{ V::MATRIX3, V::MATRIX3, "rotated", FN(Matrix3, self.rotated(A(0), A(1))), D_NONE, { { V::VECTOR3, "axis" }, { V::REAL, "phi" } } },
	{ V::MATRIX3, V::MATRIX3, "scaled", FN(Matrix3, self.scaled(A(0))), D_NONE, { { V::VECTOR3, "scale" } } },
	{ V::MATRIX3, V::VECTOR3, "get_scale", FN(Matrix3, self.get_scale()), D_NONE, {} },
	{ V::MATRIX3, V::VECTOR3, "get_euler", FN(Matrix3, self.get_euler()), D_NONE, {} },
	{ V::MATRIX3, V::REAL, "tdotx", FN(Matrix3, self.tdotx(A(0))), D_NONE, { { V::VECTOR3, "with" } } },
	{ V::MATRIX3, V::REAL, "tdoty", FN(Matrix3, self.tdoty(A(0))), D_NONE, { { V::VECTOR3, "with" } } },
	{ V::MATRIX3, V::REAL, "tdotz", FN(Matrix3, self.tdotz(A(0))), D_NONE, { { V::VECTOR3, "with" } } },
	{ V::MATRIX3, V::VECTOR3, "xform", FN(Matrix3, self.xform(A(0))), D_NONE, { { V::VECTOR3, "v" } } },
	{ V::MATRIX3, V::VECTOR3, "xform_inv", FN(Matrix3, self.xform_inv(A(0))), D_NONE, { { V::VECTOR3, "v" } } },
	{ V::MATRIX3, V::INT, "get_orthogonal_index", FN(Matrix3, self.get_orthogonal_index()), D_NONE, {} },

	// Transform; xform and xform_inv as Matrix32's.
	{ V::TRANSFORM, V::TRANSFORM, "inverse", FN(Transform, self.inverse()), D_NONE, {} },
	{ V::TRANSFORM, V::TRANSFORM, "affine_inverse", FN(Transform, self.affine_inverse()), D_NONE, {} },
	{ V::TRANSFORM, V::TRANSFORM, "orthonormalized", FN(Transform, self.orthonormalized()), D_NONE, {} },
	{ V::TRANSFORM, V::TRANSFORM, "rotated", FN(Transform, self.rotated(A(0), A(1))), D_NONE, { { V::VECTOR3, "axis" }, { V::REAL, "phi" } } },
	{ V::TRANSFORM, V::TRANSFORM, "scaled", FN(Transform, self.scaled(A(0))), D_NONE, { { V::VECTOR3, "scale" } } },
	{ V::TRANSFORM, V::TRANSFORM, "translated", FN(Transform, self.translated(A(0))), D_NONE, { { V::VECTOR3, "ofs" } } },
	{ V::TRANSFORM, V::TRANSFORM, "looking_at", FN(Transform, self.looking_at(A(0), A(1))), D_NONE, { { V::VECTOR3, "target" }, { V::VECTOR3, "up" } } },
	{ V::TRANSFORM, V::NIL, "xform", FN(Transform, _transform_xform(self, A(0), false)), D_NONE, { { V::NIL, "v" } } },
	{ V::TRANSFORM, V::NIL, "xform_inv", FN(Transform, _transform_xform(self, A(0), true)), D_NONE, { { V::NIL, "v" } } },

	// InputEvent; the argument of the two action tests bears the method's name.
	{ V::INPUT_EVENT, V::BOOL, "is_pressed", FN(InputEvent, self.is_pressed()), D_NONE, {} },
	{ V::INPUT_EVENT, V::BOOL, "is_action", FN(InputEvent, self.is_action(A(0))), D_NONE, { { V::STRING, "action" } } },
	{ V::INPUT_EVENT, V::BOOL, "is_action_pressed", FN(InputEvent, self.is_action_pressed(A(0))), D_NONE, { { V::STRING, "is_action_pressed" } } },
	{ V::INPUT_EVENT, V::BOOL, "is_action_released", FN(InputEvent, self.is_action_released(A(0))), D_NONE, { { V::STRING, "is_action_released" } } },
	{ V::INPUT_EVENT, V::BOOL, "is_echo", FN(InputEvent, self.is_echo()), D_NONE, {} },
	{ V::INPUT_EVENT, V::NIL, "set_as_action", DO(InputEvent, self.set_as_action(A(0), A(1))), D_NONE, { { V::STRING, "action" }, { V::BOOL, "pressed" } } },
	};

	// Turns each row into one addfunc call, in table order. This is where the C strings become
	// StringNames and the default code becomes a Variant.
	for (const MethodRow &row : rows) {
		Vector<Variant> defaults;
		// The kind of the pushed value comes from the C++ type of the expression: int for the
		// three numbers, bool for D_TRUE and real for D_EPSILON. It matters because defaults are
		// checked against the declared kind at each short call.
		switch (row.default_arg) {
			case D_NONE: break;
			// Two Image rows without arguments, "get_used_rect" and "decompressed", carry this
			// default as well. There n is 0, so a call without arguments isn't short and the
			// default isn't read.
			case D_ZERO: defaults.push_back(0); break;
			case D_ONE: defaults.push_back(1); break;
			case D_MINUS_ONE: defaults.push_back(-1); break;
			case D_TRUE: defaults.push_back(true); break;
			case D_EPSILON: defaults.push_back(CMP_EPSILON); break;
		}
		// Starts as five empty entries in each round, so those that the row doesn't fill end the
		// list in addfunc.
		Arg args[MAX_ARGS];
		// The bound comes first, so a row that uses all five places isn't read past its end.
		for (int i = 0; i < MAX_ARGS && row.args[i].name; i++) {
			args[i] = Arg(row.args[i].type, StringName(row.args[i].name));
		}
		addfunc(row.type, row.return_type, StringName(row.name), row.func, defaults, args[0], args[1], args[2], args[3], args[4]);
	}

	// Their result kind follows the argument's: declared Nil, yet they
	// return a value.
	for (const char *name : { "xform", "xform_inv", "basis_xform", "basis_xform_inv" }) {
		// Has to follow the loop, so that the lookup finds the registered element and changes it
		// in place; func_list points at that same element. The names must be spelled as in the
		// rows. Calls are unaffected, as FuncData::call doesn't read the flag.
		type_funcs[V::MATRIX32].functions[name].returns = true;
	}
	for (const char *name : { "xform", "xform_inv" }) {
		type_funcs[V::TRANSFORM].functions[name].returns = true;
	}
}

// A constructor whose value is the expression over the arguments A(i).
#define CTOR(...) [](Variant &r_ret, const Variant **p_args) { r_ret = Variant(__VA_ARGS__); }

// Three points: the unit normal of (v1 - v3) x (v1 - v2), zero when the
// points are collinear, and d = normal . v1.
static Plane _plane_from_points(const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3) {
	// With v1 = (0, 0, 0), v2 = (1, 0, 0) and v3 = (0, 1, 0) this is (0, -1, 0) x (-1, 0, 0) = (0,
	// 0, -1). The order of the points sets the side the normal faces: swapping v2 and v3 gives (0,
	// 0, 1).
	Vector3 n = (p_v1 - p_v3).cross(p_v1 - p_v2);
	const real_t l = n.length();
	// The test avoids a division by zero. With a zero normal the dot product below makes d zero
	// too, so collinear points give a plane of zeros instead of NaN.
	n = l != 0 ? n / l : Vector3();
	// Any of the three points would do for d, as they lie in the plane. If the points of the
	// example above are moved up to z = 5, d is (0, 0, -1) . (0, 0, 5) = -5.
	return Plane(n, n.dot(p_v1));
}

// The constructors of a kind must differ in their argument count, because construct chooses by
// count alone, and must take at least two, because it deals with none and one by itself. The names
// and kinds given here must match, in number and order, the A(i) used in the expression.
void _VariantCall::register_constructors() {
	typedef Variant V;
	add_constructor(CTOR(Vector2(A(0), A(1))), V::VECTOR2, "x", V::REAL, "y", V::REAL);
	// The explicit Vector2 names the conversion wanted from each Variant and so settles which
	// Rect2 constructor is meant.
	add_constructor(CTOR(Rect2(Vector2(A(0)), Vector2(A(1)))), V::RECT2, "pos", V::VECTOR2, "size", V::VECTOR2);
	add_constructor(CTOR(Rect2(A(0), A(1), A(2), A(3))), V::RECT2, "x", V::REAL, "y", V::REAL, "width", V::REAL, "height", V::REAL);
	add_constructor(CTOR(Matrix32(A(0), Vector2(A(1)))), V::MATRIX32, "rot", V::REAL, "pos", V::VECTOR2);
	add_constructor(CTOR(Matrix32(Vector2(A(0)), Vector2(A(1)), Vector2(A(2)))), V::MATRIX32, "x_axis", V::VECTOR2, "y_axis", V::VECTOR2, "origin", V::VECTOR2);
	add_constructor(CTOR(Vector3(A(0), A(1), A(2))), V::VECTOR3, "x", V::REAL, "y", V::REAL, "z", V::REAL);
	add_constructor(CTOR(Plane(A(0), A(1), A(2), A(3))), V::PLANE, "a", V::REAL, "b", V::REAL, "c", V::REAL, "d", V::REAL);
	// The only constructor here that goes through a helper, since the normal has to be computed
	// from the points first.
	add_constructor(CTOR(_plane_from_points(A(0), A(1), A(2))), V::PLANE, "v1", V::VECTOR3, "v2", V::VECTOR3, "v3", V::VECTOR3);
	// Both conversions are explicit to select the constructor from a normal and a distance. The
	// normal is passed on as given, without the scaling to unit length that _plane_from_points
	// does.
	add_constructor(CTOR(Plane(Vector3(A(0)), real_t(A(1)))), V::PLANE, "normal", V::VECTOR3, "d", V::REAL);
	add_constructor(CTOR(Quat(A(0), A(1), A(2), A(3))), V::QUAT, "x", V::REAL, "y", V::REAL, "z", V::REAL, "w", V::REAL);
	add_constructor(CTOR(Quat(Vector3(A(0)), real_t(A(1)))), V::QUAT, "axis", V::VECTOR3, "angle", V::REAL);
	add_constructor(CTOR(Color(A(0), A(1), A(2), A(3))), V::COLOR, "r", V::REAL, "g", V::REAL, "b", V::REAL, "a", V::REAL);
	// Three channels give an opaque colour: the alpha is fixed at 1.
	add_constructor(CTOR(Color(A(0), A(1), A(2), 1.0f)), V::COLOR, "r", V::REAL, "g", V::REAL, "b", V::REAL);
	add_constructor(CTOR(AABB(A(0), A(1))), V::_AABB, "pos", V::VECTOR3, "size", V::VECTOR3);
	add_constructor(CTOR(Matrix3(Vector3(A(0)), Vector3(A(1)), Vector3(A(2)))), V::MATRIX3, "x_axis", V::VECTOR3, "y_axis", V::VECTOR3, "z_axis", V::VECTOR3);
	add_constructor(CTOR(Matrix3(Vector3(A(0)), real_t(A(1)))), V::MATRIX3, "axis", V::VECTOR3, "phi", V::REAL);
	add_constructor(CTOR(Transform(Vector3(A(0)), Vector3(A(1)), Vector3(A(2)), Vector3(A(3)))), V::TRANSFORM, "x_axis", V::VECTOR3, "y_axis", V::VECTOR3, "z_axis", V::VECTOR3, "origin", V::VECTOR3);
	add_constructor(CTOR(Transform(Matrix3(A(0)), Vector3(A(1)))), V::TRANSFORM, "basis", V::MATRIX3, "origin", V::VECTOR3);
}

// Fills constant_data, which must be allocated. The values are taken from the C++ enums, so they
// follow any change there, while the names are written out by hand and are what scripts use.
void _VariantCall::register_constants() {
	struct Row {
		Variant::Type type;
		const char *name;
		int value;
	};
	static const Row rows[] = {
		{ Variant::VECTOR3, "AXIS_X", Vector3::AXIS_X },
		{ Variant::VECTOR3, "AXIS_Y", Vector3::AXIS_Y },
		{ Variant::VECTOR3, "AXIS_Z", Vector3::AXIS_Z },
		{ Variant::INPUT_EVENT, "NONE", InputEvent::NONE },
		{ Variant::INPUT_EVENT, "KEY", InputEvent::KEY },
		{ Variant::INPUT_EVENT, "MOUSE_MOTION", InputEvent::MOUSE_MOTION },
		{ Variant::INPUT_EVENT, "MOUSE_BUTTON", InputEvent::MOUSE_BUTTON },
		{ Variant::INPUT_EVENT, "JOYSTICK_MOTION", InputEvent::JOYSTICK_MOTION },
		{ Variant::INPUT_EVENT, "JOYSTICK_BUTTON", InputEvent::JOYSTICK_BUTTON },
		{ Variant::INPUT_EVENT, "SCREEN_TOUCH", InputEvent::SCREEN_TOUCH },
		{ Variant::INPUT_EVENT, "SCREEN_DRAG", InputEvent::SCREEN_DRAG },
		{ Variant::INPUT_EVENT, "ACTION", InputEvent::ACTION },
		{ Variant::IMAGE, "COMPRESS_BC", Image::COMPRESS_BC },
		{ Variant::IMAGE, "COMPRESS_PVRTC2", Image::COMPRESS_PVRTC2 },
		{ Variant::IMAGE, "COMPRESS_PVRTC4", Image::COMPRESS_PVRTC4 },
		{ Variant::IMAGE, "COMPRESS_ETC", Image::COMPRESS_ETC },
		{ Variant::IMAGE, "FORMAT_GRAYSCALE", Image::FORMAT_GRAYSCALE },
		{ Variant::IMAGE, "FORMAT_INTENSITY", Image::FORMAT_INTENSITY },
		{ Variant::IMAGE, "FORMAT_GRAYSCALE_ALPHA", Image::FORMAT_GRAYSCALE_ALPHA },
		{ Variant::IMAGE, "FORMAT_RGB", Image::FORMAT_RGB },
		{ Variant::IMAGE, "FORMAT_RGBA", Image::FORMAT_RGBA },
		{ Variant::IMAGE, "FORMAT_INDEXED", Image::FORMAT_INDEXED },
		{ Variant::IMAGE, "FORMAT_INDEXED_ALPHA", Image::FORMAT_INDEXED_ALPHA },
		{ Variant::IMAGE, "FORMAT_YUV_422", Image::FORMAT_YUV_422 },
		{ Variant::IMAGE, "FORMAT_YUV_444", Image::FORMAT_YUV_444 },
		{ Variant::IMAGE, "FORMAT_BC1", Image::FORMAT_BC1 },
		{ Variant::IMAGE, "FORMAT_BC2", Image::FORMAT_BC2 },
		{ Variant::IMAGE, "FORMAT_BC3", Image::FORMAT_BC3 },
		{ Variant::IMAGE, "FORMAT_BC4", Image::FORMAT_BC4 },
		{ Variant::IMAGE, "FORMAT_BC5", Image::FORMAT_BC5 },
		{ Variant::IMAGE, "FORMAT_PVRTC2", Image::FORMAT_PVRTC2 },
		{ Variant::IMAGE, "FORMAT_PVRTC2_ALPHA", Image::FORMAT_PVRTC2_ALPHA },
		{ Variant::IMAGE, "FORMAT_PVRTC4", Image::FORMAT_PVRTC4 },
		{ Variant::IMAGE, "FORMAT_PVRTC4_ALPHA", Image::FORMAT_PVRTC4_ALPHA },
		{ Variant::IMAGE, "FORMAT_ETC", Image::FORMAT_ETC },
		{ Variant::IMAGE, "FORMAT_ATC", Image::FORMAT_ATC },
		{ Variant::IMAGE, "FORMAT_ATC_ALPHA_EXPLICIT", Image::FORMAT_ATC_ALPHA_EXPLICIT },
		{ Variant::IMAGE, "FORMAT_ATC_ALPHA_INTERPOLATED", Image::FORMAT_ATC_ALPHA_INTERPOLATED },
		{ Variant::IMAGE, "FORMAT_CUSTOM", Image::FORMAT_CUSTOM },
	};
	// Assigning through the map means that a name listed twice for a kind keeps the later value,
	// without any notice.
	for (const Row &r : rows) {
		constant_data[r.type].values[StringName(r.name)] = r.value;
	}
}

#undef A
#undef FN
#undef DO
#undef POOL_ROWS
#undef CTOR

// Allocates the tables, fills them and then installs the hook. It must have finished before other
// threads use the built-in methods, because the tables are filled without locks.
void register_variant_methods() {
	// Registering twice would leak the first tables.
	CHECK_COND(_VariantCall::type_funcs != nullptr);
	// One entry per kind, made empty. Kinds without rows, such as BOOL and INT, keep an empty map,
	// so the lookups can index by any valid kind.
	_VariantCall::type_funcs = memnew_arr(_VariantCall::TypeFunc, Variant::VARIANT_MAX);
	_VariantCall::construct_funcs = memnew_arr(_VariantCall::ConstructFunc, Variant::VARIANT_MAX);
	_VariantCall::constant_data = memnew_arr(_VariantCall::ConstantData, Variant::VARIANT_MAX);
	if (!_VariantCall::type_funcs || !_VariantCall::construct_funcs || !_VariantCall::constant_data) {
		// Without all three there is nothing to fill: every kind stays
		// without methods, as before registration.
		unregister_variant_methods();
		// Leaves before the hook is set. The cleanup has put the pointers back to null, so a later
		// registration gets past the check at the top.
		return;
	}
	// The three fill separate tables and don't depend on one another, but each writes into its
	// table without a null test, so the check above must come first.
	_VariantCall::register_methods();
	_VariantCall::register_constructors();
	_VariantCall::register_constants();
	// Set last, so that the hook doesn't lead Variant::call to a table that is still being filled.
	Variant::set_builtin_call_func(_VariantCall::call_builtin);
}

// Takes things down in the reverse order: the hook goes first, so that calls by name no longer
// lead here, then the tables. No other thread may be using the built-in methods meanwhile, as
// nothing waits for a running call.
void unregister_variant_methods() {
	Variant::set_builtin_call_func(nullptr);
	memdelete_arr(_VariantCall::type_funcs);
	// Back to null, so that the lookups report no methods instead of reading freed memory, and so
	// that register_variant_methods can run again.
	_VariantCall::type_funcs = nullptr;
	// The entries point into the maps just freed, so they must not outlive them. It also makes a
	// new registration count from 0 again, which gives the methods the same indices and handles as
	// before.
	_VariantCall::func_list.clear();
	memdelete_arr(_VariantCall::construct_funcs);
	_VariantCall::construct_funcs = nullptr;
	memdelete_arr(_VariantCall::constant_data);
	_VariantCall::constant_data = nullptr;
}
