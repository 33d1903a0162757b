#include "modules/ovscript/ov_functions.h"

static const char *const _names[OVFunctions::FUNC_MAX] = {
	"sin",
	"cos",
	"tan",
	"sinh",
	"cosh",
	"tanh",
	"asin",
	"acos",
	"atan",
	"atan2",
	"sqrt",
	"fmod",
	"fposmod",
	"floor",
	"ceil",
	"round",
	"abs",
	"sign",
	"pow",
	"log",
	"exp",
	"is_nan",
	"is_inf",
	"ease",
	"decimals",
	"stepify",
	"lerp",
	"dectime",
	"randomize",
	"randi",
	"randf",
	"rand_range",
	"seed",
	"rand_seed",
	"deg2rad",
	"rad2deg",
	"linear2db",
	"db2linear",
	"max",
	"min",
	"clamp",
	"nearest_po2",
	"weakref",
	"funcref",
	"convert",
	"typeof",
	"str",
	"print",
	"printt",
	"prints",
	"printerr",
	"printraw",
	"var2str",
	"str2var",
	"range",
	"load",
	"inst2dict",
	"dict2inst",
	"hash",
	"print_stack",
	"instance_from_id",
};

const char *OVFunctions::get_func_name(Function p_func) {
	CHECK_INDEX_V(p_func, FUNC_MAX, "");
	return _names[p_func];
}

bool OVFunctions::is_deterministic(Function p_func) {
	return (p_func >= MATH_SIN && p_func <= MATH_DECTIME) || (p_func >= MATH_DEG2RAD && p_func <= LOGIC_NEAREST_PO2) ||
			(p_func >= TYPE_CONVERT && p_func <= TEXT_STR);
}

MethodInfo OVFunctions::get_info(Function p_func) {
	return MethodInfo();
}

void OVFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
		Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	// FIXME: the built-ins compute here once the runtime lands.
}
