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
// One template, MethodBindT<T, R, CONST, P...>, covers every signature; the
// parameter kinds come from VariantTypeOf and the conversions from
// VariantCaster through an index sequence. MethodBindNative forwards a
// variable-argument member without any check.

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

	static int last_id;

protected:
	void _set_const(bool p_const) { _const = p_const; }
	virtual Variant::Type _gen_argument_type(int p_arg) const = 0;
	void _generate_argument_types(int p_count);
	void set_argument_count(int p_count) { argument_count = p_count; }
	void _set_argument_types(Variant::Type *p_types) { argument_types = p_types; } // takes ownership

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
	bool _check_args(const Variant **p_args, int p_arg_count, Variant::CallError &r_error) const {
		if (p_arg_count > argument_count) {
			r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
			r_error.argument = argument_count;
			return false;
		}
		if (p_arg_count < (argument_count - default_argument_count)) {
			r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
			r_error.argument = argument_count - default_argument_count;
			return false;
		}
		for (int i = 0; i < p_arg_count; i++) {
			Variant::Type at = argument_types[i + 1];
			if (at != Variant::NIL && !Variant::can_convert_strict(p_args[i]->get_type(), at)) {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.argument = i;
				r_error.expected = at;
				return false;
			}
		}
		return true;
	}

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

	virtual String get_instance_type() const = 0;
	virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) = 0;

	MethodBind();
	virtual ~MethodBind();
};

template <class T, class R, bool CONST, class... P>
class MethodBindT : public MethodBind {
public:
	using M = std::conditional_t<CONST, R (T::*)(P...) const, R (T::*)(P...)>;

private:
	M method = nullptr;
	StringName type_name;

	template <size_t... I>
	Variant _call(T *p_instance, const Variant **p_args, int p_arg_count, std::index_sequence<I...>) {
		if constexpr (std::is_void_v<R>) {
			(p_instance->*method)(VariantCaster<P>::cast(_arg_or_default(p_args, p_arg_count, (int)I))...);
			return Variant();
		} else {
			return Variant((p_instance->*method)(VariantCaster<P>::cast(_arg_or_default(p_args, p_arg_count, (int)I))...));
		}
	}

	// Whether a given argument fits its parameter when that is an enum with
	// a declared range (VariantEnumRange); any other kind always fits here.
	template <class A>
	static bool _fits_enum(const Variant &p_arg) {
		using E = std::remove_cv_t<std::remove_reference_t<A>>;
		if constexpr (std::is_enum_v<E>) {
			static_assert(VariantEnumRange<E>::declared || VariantEnumIsFixed<E>::value,
					"an enum parameter of a bound method needs a fixed underlying type or VARIANT_ENUM_RANGE");
			if constexpr (VariantEnumRange<E>::declared) {
				const int64_t v = (long long)p_arg;
				return v >= VariantEnumRange<E>::min && v <= VariantEnumRange<E>::max;
			}
		}
		return true;
	}

	// An integer the enum parameter cannot hold is refused before anything
	// is converted: the conversion itself would be undefined.
	template <size_t... I>
	bool _check_enum_args(const Variant **p_args, int p_arg_count, Variant::CallError &r_error, std::index_sequence<I...>) const {
		int bad = -1;
		(void)((((int)I >= p_arg_count || _fits_enum<P>(*p_args[I])) || (bad = (int)I, false)) && ...);
		if (bad < 0)
			return true;
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = bad;
		r_error.expected = Variant::INT;
		PRINT_ERROR("Method '" + String(get_name()) + "': argument " + itos(bad + 1) + " is no value of its enum: " + itos((int)*p_args[bad]) + ".");
		return false;
	}

protected:
	Variant::Type _gen_argument_type(int p_arg) const override {
		if (p_arg == -1)
			return variant_type_of<R>();
		static const Variant::Type kinds[sizeof...(P) + 1] = { variant_type_of<P>()..., Variant::NIL };
		if (p_arg < 0 || p_arg >= (int)sizeof...(P))
			return Variant::NIL;
		return kinds[p_arg];
	}

public:
	String get_instance_type() const override { return type_name; }

	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		T *instance = static_cast<T *>(p_object);
		if (!instance) {
			r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
			CHECK_COND_V(!instance, Variant());
		}
		if (!_check_args(p_args, p_arg_count, r_error))
			return Variant();
		if (!_check_enum_args(p_args, p_arg_count, r_error, std::index_sequence_for<P...>{}))
			return Variant();
		return _call(instance, p_args, p_arg_count, std::index_sequence_for<P...>{});
	}

	explicit MethodBindT(M p_method) :
			method(p_method) {
		_set_const(CONST);
		_generate_argument_types(sizeof...(P));
		type_name = T::get_type_static();
	}
};

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	using B = MethodBindT<T, R, false, P...>;
	return memnew(B(p_method));
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	using B = MethodBindT<T, R, true, P...>;
	return memnew(B(p_method));
}

// A variable-argument member: the arguments, their count and the call error
// are passed straight through. Its kinds and names come from a MethodInfo.
template <class T>
class MethodBindNative : public MethodBind {
public:
	using NativeCall = Variant (T::*)(const Variant **, int, Variant::CallError &);

private:
	NativeCall call_method = nullptr;

protected:
	Variant::Type _gen_argument_type(int p_arg) const override { return Variant::NIL; }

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
	String get_instance_type() const override { return T::get_type_static(); }

	Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
		T *instance = static_cast<T *>(p_object);
		return (instance->*call_method)(p_args, p_arg_count, r_error);
	}
};

#endif // ORVANE_CORE_METHOD_BIND_H
