// object.h comes first, outside the guard: it ends by including the class
// database, which needs this header complete.
#include "core/object.h"

#ifndef ORVANE_CORE_METHOD_BIND_H
#define ORVANE_CORE_METHOD_BIND_H

// MethodBind: one native member function made callable with an array of
// Variant arguments.
//
// A bind carries what scripts and tools need to know: the name, the argument
// names and kinds, the class hint of an object return value, the defaults of
// the trailing arguments, the method flags and whether the member is const.
// The kinds are computed once, when the bind is made, into argument_types:
// element 0 is the return kind (nil for none), element i + 1 the kind of
// argument i. Defaults are stored last argument first: element 0 is the
// default of the last argument, and an index past the end means Nil.
//
// `call` checks, in this order, and the first failure wins: the object
// (CALL_INSTANCE_IS_NULL), too many arguments (argument = the parameter
// count), too few (argument = parameters without a default), then each given
// argument's kind with the strict convertibility table (argument = its index,
// expected = the parameter's kind). Arguments filled from defaults are not
// tested. Only then are the arguments converted and the member called.
//
// Typed binds share one class, MethodBindTyped, and one call path: the
// checks, the defaults and the error reports are plain code in
// method_bind.cpp. What depends on the member's signature is static data,
// one MethodBindSignature per signature (the kinds and the class name), and
// one small function per signature that converts the arguments through
// VariantCaster and calls the member. An enum parameter takes whatever
// integer it is given: the member's own checks answer for the rest.
// MethodBindNative forwards a variable-argument member without any check.

#include <type_traits>
#include <utility>

// The Variant kind a parameter or result of type P travels as: the kind of a
// Variant made from a default value of P. `const Variant&` is nil (any value).
template <class P>
Variant::Type variant_type_of() {
	using T = std::remove_cv_t<std::remove_reference_t<P>>;
	if constexpr (std::is_void_v<T> || std::is_same_v<T, Variant>) {
		return Variant::NIL;
	} else if constexpr (std::is_pointer_v<T>) {
		return Variant::OBJECT;
	} else if constexpr (std::is_enum_v<T>) {
		return Variant::INT;
	} else {
		return Variant(T()).get_type();
	}
}

// Conversion of one argument Variant to the parameter type P.
template <class P, class Enable = void>
struct VariantCaster {
	using T = std::remove_cv_t<std::remove_reference_t<P>>;
	static T cast(const Variant &p_variant) {
		if constexpr (std::is_enum_v<T>) {
			int v = p_variant;
			return static_cast<T>(v);
		} else {
			return p_variant; // copy-initialisation through Variant's conversion operators
		}
	}
};

template <class P>
struct VariantCaster<P, std::enable_if_t<std::is_same_v<std::remove_cv_t<std::remove_reference_t<P>>, Variant>>> {
	static const Variant &cast(const Variant &p_variant) { return p_variant; }
};

// Whether a `const T &` parameter can be handed the value a Variant of T's
// own kind holds in its value area, instead of a converted copy: the kinds
// kept there as a T (String, NodePath, the containers, the typed arrays and
// the small math kinds). The copy of a String or a container takes and
// drops a share count, two locked operations per argument. A parameter of
// such a kind taken by value is made as a copy of the held value, which is
// what the conversion gives for a Variant of that kind, without the
// conversion's call and its dispatch on the kind.
template <class P>
constexpr bool variant_param_in_place() {
	if constexpr (std::is_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) {
		return false;
	} else {
		using T = std::remove_cv_t<std::remove_reference_t<P>>;
		return std::is_same_v<T, String> || std::is_same_v<T, NodePath> || std::is_same_v<T, Array> || std::is_same_v<T, Dictionary> ||
				std::is_same_v<T, Vector2> || std::is_same_v<T, Rect2> || std::is_same_v<T, Vector3> || std::is_same_v<T, Plane> ||
				std::is_same_v<T, Quat> || std::is_same_v<T, Color> || std::is_same_v<T, RID> || std::is_same_v<T, DVector<uint8_t>> ||
				std::is_same_v<T, DVector<int>> || std::is_same_v<T, DVector<real_t>> || std::is_same_v<T, DVector<String>> ||
				std::is_same_v<T, DVector<Vector2>> || std::is_same_v<T, DVector<Vector3>> || std::is_same_v<T, DVector<Color>>;
	}
}

// An argument known to be of its parameter's kind (see
// MethodBind::_args_exact): a parameter variant_param_in_place accepts gets
// the held value by reference, any other the conversion `call` makes.
template <class P, bool IN_PLACE = variant_param_in_place<P>()>
struct VariantPeek {
	static decltype(auto) cast(const Variant &p_variant) { return VariantCaster<P>::cast(p_variant); }
};

template <class P>
struct VariantPeek<P, true> {
	using T = std::remove_cv_t<std::remove_reference_t<P>>;
	static const T &cast(const Variant &p_variant) { return p_variant._held_unchecked<T>(); }
};

// Whether a parameter taken by value can be handed the text a Variant of
// the text kind holds, moved out of it, for an argument its caller drops
// unread after the call (see MethodBindSignature::invoke_taking): the
// member then keeps the share the argument held instead of taking one of
// its own and the argument's being dropped after, two locked operations.
template <class P>
constexpr bool variant_param_taken() {
	return !std::is_reference_v<P> && std::is_same_v<std::remove_cv_t<P>, String>;
}

// An argument known to be of its parameter's kind, which the caller gives
// up: a parameter variant_param_taken accepts gets the held text moved out
// (the argument is left the empty text), any other what VariantPeek gives.
template <class P, bool TAKEN = variant_param_taken<P>()>
struct VariantTake {
	static decltype(auto) cast(const Variant &p_variant) { return VariantPeek<P>::cast(p_variant); }
};

template <class P>
struct VariantTake<P, true> {
	static String cast(const Variant &p_variant) { return std::move(const_cast<String &>(p_variant._held_unchecked<String>())); }
};

// Object pointers are a checked cast: an object that is not of the
// parameter's class arrives as null, never as a pointer of the wrong type.
template <class P>
struct VariantCaster<P, std::enable_if_t<std::is_pointer_v<std::remove_cv_t<std::remove_reference_t<P>>>>> {
	using T = std::remove_cv_t<std::remove_pointer_t<std::remove_cv_t<std::remove_reference_t<P>>>>;
	static T *cast(const Variant &p_variant) {
		Object *o = p_variant;
		if (!o)
			return nullptr;
		if constexpr (std::is_same_v<T, Object>)
			return o;
		else
			return o->cast_to<T>();
	}
};

// Any member function pointer, stored as this type. Every member function
// pointer has the same representation (the function or its table slot, and
// the this adjustment), so its bits copied into this type and back are the
// same pointer.
struct MethodBindAnyClass {};
using MethodBindAnyMember = void (MethodBindAnyClass::*)();

template <class M>
M method_bind_member_cast(MethodBindAnyMember p_method) {
	static_assert(sizeof(M) == sizeof(MethodBindAnyMember), "a member function pointer of another size");
	return __builtin_bit_cast(M, p_method);
}

template <class M>
MethodBindAnyMember method_bind_erase_member(M p_method) {
	static_assert(sizeof(M) == sizeof(MethodBindAnyMember), "a member function pointer of another size");
	return __builtin_bit_cast(MethodBindAnyMember, p_method);
}

// What the binds of one member signature share, as static data.
struct MethodBindSignature {
	// Converts p_args (one per parameter, defaults filled in) and calls
	// p_method on p_object.
	Variant (*invoke)(MethodBindAnyMember p_method, Object *p_object, const Variant **p_args);
	// The same for arguments each of its parameter's kind, which stay as
	// they are while the member runs: a `const T &` parameter of a kind the
	// Variant holds as a T refers to the held value (see VariantPeek).
	// `invoke` itself where no parameter is one.
	Variant (*invoke_in_place)(MethodBindAnyMember p_method, Object *p_object, const Variant **p_args);
	// The same for arguments their caller drops unread after the call: a
	// by-value text parameter takes the argument's text (see VariantTake).
	// `invoke_in_place` itself where no parameter is one.
	Variant (*invoke_taking)(MethodBindAnyMember p_method, Object *p_object, const Variant **p_args);
	String (*instance_type)();
	// The result's kind first, then each parameter's.
	Variant::Type (*const *kinds)();
	int argument_count;
	bool is_const;
	// For a const member of no parameters that returns a `const String &`
	// (a getter handing out its own field): calls it and gives the text's
	// address, which stays valid until the object changes or goes. Null
	// for any other signature.
	const String *(*peek_text)(MethodBindAnyMember p_method, const Object *p_object);
};

class MethodBind {
	int method_id;
	uint32_t hint_flags = METHOD_FLAGS_DEFAULT;
	StringName name;
	Vector<Variant> default_arguments; // last argument first
	int default_argument_count = 0;
	int argument_count = 0;
	Vector<StringName> arg_names;
	Variant::Type *argument_types = nullptr; // argument_count + 1 kinds
	StringName ret_type; // class hint of an object result
	bool _const = false;
	bool script_free = false; // see set_runs_no_script
	String (*instance_type_func)() = nullptr;
	// A typed bind's signature and member (see MethodBindTyped), for
	// call_exact; null for any other bind.
	const MethodBindSignature *exact_signature = nullptr;
	MethodBindAnyMember exact_member = nullptr;

	static int last_id;

protected:
	void _set_const(bool p_const) { _const = p_const; }
	void set_argument_count(int p_count) { argument_count = p_count; }
	void _set_argument_types(Variant::Type *p_types); // takes ownership
	void _set_instance_type(String (*p_func)()) { instance_type_func = p_func; }
	void _set_exact(const MethodBindSignature *p_signature, MethodBindAnyMember p_member) {
		exact_signature = p_signature;
		exact_member = p_member;
	}

	// The value argument i takes: the given one, else its default, else Nil.
	// Answers a reference so that neither copies a value.
	const Variant &_arg_or_default(const Variant **p_args, int p_arg_count, int p_idx) const {
		if (p_idx < p_arg_count)
			return *p_args[p_idx];
		int idx = argument_count - p_idx - 1;
		if (idx < 0 || idx >= default_arguments.size())
			return _nil();
		return default_arguments[idx];
	}
	static const Variant &_nil();

	// The checks of `call` before any conversion; false when one failed.
	bool _check_args(const Variant **p_args, int p_arg_count, Variant::CallError &r_error) const;
	// True when the arguments serve a call as they are: every one given,
	// each of a kind exact_kinds_for admits for its parameter.
	bool _args_exact(const Variant **p_args, int p_arg_count) const;

public:
	Variant get_default_argument(int p_arg) const;
	const Vector<Variant> &get_default_arguments() const { return default_arguments; }
	int get_default_argument_count() const { return default_argument_count; }
	void set_default_arguments(const Vector<Variant> &p_defargs);

	Variant::Type get_argument_type(int p_argument) const;
	PropertyInfo get_argument_info(int p_argument) const;

	void set_argument_names(const Vector<StringName> &p_names) { arg_names = p_names; }
	Vector<StringName> get_argument_names() const { return arg_names; }

	void set_name(const StringName &p_name) { name = p_name; }
	StringName get_name() const { return name; }
	int get_argument_count() const { return argument_count; }
	int get_method_id() const { return method_id; }
	bool is_const() const { return _const; }
	void set_hint_flags(uint32_t p_hint) { hint_flags = p_hint; }
	uint32_t get_hint_flags() const { return hint_flags; }
	void set_return_type(const StringName &p_type) { ret_type = p_type; }
	StringName get_return_type() const { return ret_type; }

	// The name of the class that declares the member.
	String get_instance_type() const { return instance_type_func(); }
	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) = 0;
	// `call` for arguments the caller guarantees stay as they are until the
	// member returns (none is written or released meanwhile, by the member
	// or anything it runs): the same checks, results and reports, and a
	// typed bind passes each argument of its parameter's kind without
	// converting a copy (see MethodBindSignature::invoke_in_place).
	virtual Variant call_stable(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
		return call(p_object, p_args, p_arg_count, r_error);
	}
	// Whether call_exact serves this bind: a member with a fixed parameter
	// list.
	bool has_exact() const { return exact_signature != nullptr; }
	// The kinds of the parameters, argument_count of them (NIL: any kind).
	const Variant::Type *get_parameter_kinds() const { return argument_types + 1; }
	// The argument kinds, one bit each, that a parameter of kind p_param
	// takes with no step of `call` between them but the member's own
	// conversion: for a parameter of any kind (NIL) every kind, for a bool,
	// int or real parameter the three of them (`call` admits each number
	// kind for the others and converts it through the same caster as the
	// direct call: a number parameter is never handed over in place), for
	// any other its own kind. Never an object, which may be a freed one
	// that `call` passes on as null.
	static constexpr uint32_t exact_kinds_for(Variant::Type p_param) {
		constexpr uint32_t numbers = (1u << Variant::BOOL) | (1u << Variant::INT) | (1u << Variant::REAL);
		const uint32_t kinds = p_param == Variant::NIL ? ~0u : (numbers >> p_param) & 1u ? numbers : 1u << p_param;
		return kinds & ~(1u << Variant::OBJECT);
	}
	// How a caller of call_exact hands its arguments over: as for `call`
	// (EXACT_COPIED), staying as they are until the member returns, as for
	// call_stable (EXACT_STABLE), or that and dropped by the caller unread
	// after the call, each argument a value of its own (no two the same
	// Variant), which the member may take (EXACT_TAKEN: see VariantTake).
	enum ExactArgs {
		EXACT_COPIED = 0,
		EXACT_STABLE = 1,
		EXACT_TAKEN = 2,
	};
	// What `call` answers, with CALL_OK, for a non-null p_object and
	// arguments that pass _args_exact (which the caller checked, in its own
	// way, against get_parameter_kinds): the member called with no virtual
	// dispatch and no checks. p_args_mode an ExactArgs (true: stable).
	_FORCE_INLINE_ Variant call_exact(Object *p_object, const Variant **p_args, int p_args_mode) const {
		return get_exact_invoke(p_args_mode)(exact_member, p_object, p_args);
	}
	// call_exact's two halves, for a caller that reads them before a step
	// that orders later loads after it (a locked one).
	_FORCE_INLINE_ Variant (*get_exact_invoke(int p_args_mode) const)(MethodBindAnyMember, Object *, const Variant **) {
		return p_args_mode == EXACT_TAKEN ? exact_signature->invoke_taking : p_args_mode ? exact_signature->invoke_in_place : exact_signature->invoke;
	}
	MethodBindAnyMember get_exact_member() const { return exact_member; }
	// The text a `const String &` getter of no parameters refers to (see
	// MethodBindSignature::peek_text), read without a copy; null when the
	// bind's member is not such a getter. The caller keeps the object
	// unchanged while it reads the text.
	_FORCE_INLINE_ const String *peek_text(const Object *p_object) const {
		return exact_signature && exact_signature->peek_text ? exact_signature->peek_text(exact_member, p_object) : nullptr;
	}
	// peek_text's own function, null where peek_text gives null: called
	// with get_exact_member(), it gives what peek_text gives.
	const String *(*get_text_peek() const)(MethodBindAnyMember, const Object *) {
		return exact_signature ? exact_signature->peek_text : nullptr;
	}
	// Marks a member that runs no script code and frees no object (it reads
	// or sets the object's own fields, nothing more; a text it drops is no
	// object): a caller may call it on an object it reads where it lies, in
	// a container nothing else writes meanwhile, without holding a count of
	// its own across the call, and hand it an argument read where it lies
	// there too.
	MethodBind *set_runs_no_script() {
		script_free = true;
		return this;
	}
	bool runs_no_script() const { return script_free; }

	MethodBind();
	virtual ~MethodBind();
};

// A bind of a member with a fixed parameter list (create_method_bind).
class MethodBindTyped final : public MethodBind {
public:
	enum {
		MAX_ARGUMENTS = 16,
	};

private:
	const MethodBindSignature *signature;
	MethodBindAnyMember method;

public:
	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override;
	Variant call_stable(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override;

	static MethodBind *create(const MethodBindSignature *p_signature, MethodBindAnyMember p_method);
	MethodBindTyped(const MethodBindSignature *p_signature, MethodBindAnyMember p_method);
};

// An enum parameter receives a script's integer as it is (see
// VariantEnumIsFixed): its type must be fixed and as wide as int.
template <class A>
constexpr bool method_bind_parameter_ok() {
	using E = std::remove_cv_t<std::remove_reference_t<A>>;
	if constexpr (std::is_enum_v<E>) {
		static_assert(VariantEnumIsFixed<E>::value, "an enum parameter of a bound method needs a fixed underlying type");
		static_assert(sizeof(E) >= sizeof(int), "an enum parameter of a bound method must be at least as wide as int");
	}
	return true;
}

template <class T, class M, class R, bool CONST, class S, class... P>
struct MethodBindSignatureOf;

template <class T, class M, class R, bool CONST, size_t... I, class... P>
struct MethodBindSignatureOf<T, M, R, CONST, std::index_sequence<I...>, P...> {
	// Converts p_args and calls p_method on p_object; MODE hands the
	// arguments over through VariantPeek (EXACT_STABLE) or VariantTake
	// (EXACT_TAKEN) instead (see MethodBindSignature::invoke_in_place and
	// invoke_taking).
	template <int MODE, class Q>
	using Cast = std::conditional_t<MODE == MethodBind::EXACT_TAKEN, VariantTake<Q>, std::conditional_t<MODE == MethodBind::EXACT_STABLE, VariantPeek<Q>, VariantCaster<Q>>>;
	template <int MODE>
	static Variant invoke(MethodBindAnyMember p_method, Object *p_object, const Variant **p_args) {
		T *instance = static_cast<T *>(p_object);
		const M method = method_bind_member_cast<M>(p_method);
		if constexpr (std::is_void_v<R>) {
			(instance->*method)(Cast<MODE, P>::cast(*p_args[I])...);
			return Variant();
		} else {
			return Variant((instance->*method)(Cast<MODE, P>::cast(*p_args[I])...));
		}
	}
	static constexpr bool any_in_place = (variant_param_in_place<P>() || ... || false);
	static constexpr bool any_taken = (variant_param_taken<P>() || ... || false);
	static constexpr int in_place_mode = any_in_place ? MethodBind::EXACT_STABLE : MethodBind::EXACT_COPIED;
	static constexpr bool hands_out_text = CONST && sizeof...(P) == 0 && std::is_same_v<R, const String &>;
	static const String *peek(MethodBindAnyMember p_method, const Object *p_object) {
		if constexpr (hands_out_text) {
			const T *instance = static_cast<const T *>(p_object);
			return &(instance->*method_bind_member_cast<M>(p_method))();
		} else {
			return nullptr;
		}
	}

	static constexpr Variant::Type (*const kinds[sizeof...(P) + 1])() = { &variant_type_of<R>, &variant_type_of<P>... };
	static_assert((method_bind_parameter_ok<P>() && ... && true));
	static constexpr MethodBindSignature value = {
		&invoke<MethodBind::EXACT_COPIED>,
		&invoke<in_place_mode>,
		&invoke<any_taken ? MethodBind::EXACT_TAKEN : in_place_mode>,
		&T::get_type_static,
		kinds,
		(int)sizeof...(P),
		CONST,
		hands_out_text ? &peek : nullptr,
	};
};

template <class T, class M, class R, bool CONST, class... P>
MethodBind *_create_method_bind_typed(M p_method) {
	static_assert(sizeof...(P) <= MethodBindTyped::MAX_ARGUMENTS, "too many parameters for a bound method");
	using S = MethodBindSignatureOf<T, M, R, CONST, std::index_sequence_for<P...>, P...>;
	return MethodBindTyped::create(&S::value, method_bind_erase_member(p_method));
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	return _create_method_bind_typed<T, R (T::*)(P...), R, false, P...>(p_method);
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	return _create_method_bind_typed<T, R (T::*)(P...) const, R, true, P...>(p_method);
}

// A variable-argument member: the arguments, their count and the call error
// are passed straight through. Its kinds and names come from a MethodInfo.
template <class T>
class MethodBindNative : public MethodBind {
public:
	using NativeCall = Variant (T::*)(const Variant **, int, Variant::CallError &);

private:
	NativeCall call_method = nullptr;

public:
	void set_method_info(const MethodInfo &p_info) {
		set_argument_count(p_info.arguments.size());
		Variant::Type *at = memnew_arr(Variant::Type, p_info.arguments.size() + 1);
		at[0] = p_info.return_val.type;
		Vector<StringName> names;
		int i = 0;
		for (const List<PropertyInfo>::Element *E = p_info.arguments.front(); E; E = E->next(), i++) {
			at[i + 1] = E->get().type;
			names.push_back(E->get().name);
		}
		_set_argument_types(at);
		set_argument_names(names);
	}

	void set_method(NativeCall p_method) { call_method = p_method; }

	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		T *instance = static_cast<T *>(p_object);
		return (instance->*call_method)(p_args, p_arg_count, r_error);
	}

	MethodBindNative() { _set_instance_type(&T::get_type_static); }
};

// The member and its entry are read before the lock, whose locked step (on
// a thread that does not own the count) holds back every load after it.
Variant Object::call_unscripted_exact_here(MethodBind *p_method, const Variant **p_args, int p_args_mode) {
	if (_counted) {
		return p_method->call_exact(this, p_args, p_args_mode);
	}
	Variant (*const invoke)(MethodBindAnyMember, Object *, const Variant **) = p_method->get_exact_invoke(p_args_mode);
	const MethodBindAnyMember member = p_method->get_exact_member();
	const uint32_t id = _instance_ID;
	const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
	const bool owned = _lock_call();
	Variant ret = invoke(member, this, p_args);
	// Unless the call freed the object (an address is reused only after a
	// removal).
	if (ObjectDB::alive_after_call(id, removals)) {
		_unlock_call_as(owned);
	}
	return ret;
}

#endif // ORVANE_CORE_METHOD_BIND_H
