#include "core/method_bind.h"

// Plain counter: binds are made while classes register, under the
// process-wide lock.
int MethodBind::last_id = 0;

MethodBind::MethodBind() {
	method_id = last_id++;
}

MethodBind::~MethodBind() {
	if (argument_types)
		memdelete_arr(argument_types);
}

const Variant &MethodBind::_nil() {
	static const Variant nil;
	return nil;
}

void MethodBind::set_default_arguments(const Vector<Variant> &p_defargs) {
	default_arguments = p_defargs;
	default_argument_count = default_arguments.size();
}

Variant MethodBind::get_default_argument(int p_arg) const {
	int idx = argument_count - p_arg - 1;
	if (idx < 0 || idx >= default_arguments.size())
		return Variant();
	return default_arguments[idx];
}

Variant::Type MethodBind::get_argument_type(int p_argument) const {
	CHECK_COND_V(p_argument < -1 || p_argument >= argument_count, Variant::NIL);
	return argument_types[p_argument + 1];
}

void MethodBind::_generate_argument_types(int p_count) {
	set_argument_count(p_count);
	Variant::Type *argt = memnew_arr(Variant::Type, p_count + 1);
	argt[0] = _gen_argument_type(-1);
	for (int i = 0; i < p_count; i++)
		argt[i + 1] = _gen_argument_type(i);
	if (argument_types)
		memdelete_arr(argument_types);
	argument_types = argt;
}

PropertyInfo MethodBind::get_argument_info(int p_argument) const {
	if (p_argument >= 0) {
		String name = (p_argument < arg_names.size()) ? String(arg_names[p_argument]) : String("arg" + itos(p_argument));
		PropertyInfo pi(get_argument_type(p_argument), name);
		if (pi.type == Variant::OBJECT && name.find(":") != -1) {
			pi.name = name.get_slicec(':', 0);
			pi.hint_string = name.get_slicec(':', 1);
			pi.hint = PROPERTY_HINT_RESOURCE_TYPE;
		}
		return pi;
	}
	Variant::Type at = get_argument_type(-1);
	if (at == Variant::OBJECT && ret_type)
		return PropertyInfo(at, "ret", PROPERTY_HINT_RESOURCE_TYPE, ret_type.operator String());
	return PropertyInfo(at, "ret");
}
