#pragma once

// A listing and a verifier of compiled script functions, for the compiler's
// golden tests and fuzz oracle.
//
// The listing prints every instruction with its decoded operands, then the
// tables and sizes; the verifier checks the invariants the interpreter
// relies on (END last, valid opcodes, address kinds and indices in range,
// jumps inside the code) and answers "" or the first fault found.

#include "modules/ovscript/ov_script.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ov_listing {

// Operand letters: a address, o Variant operator, y Variant type, f built-in
// index, n name index, t jump target, l line, c count; after a count, A is
// that many addresses and P that many (key, value) address pairs.
inline const char *operand_layout(int p_opcode) {
	static const char *const layouts[OVFunction::OPCODE_MAX] = {
		"oaaa",  // OPERATOR
		"aaa",   // EXTENDS_TEST
		"aaa",   // SET
		"aaa",   // GET
		"ana",   // SET_NAMED
		"ana",   // GET_NAMED
		"aa",    // ASSIGN
		"a",     // ASSIGN_TRUE
		"a",     // ASSIGN_FALSE
		"ycAa",  // CONSTRUCT
		"cAa",   // MAKE_ARRAY
		"cPa",   // MAKE_DICT
		"canAa", // CALL
		"canAa", // CALL_RET
		"fcAa",  // CALL_BUILT_IN
		nullptr, // CALL_SELF: never emitted
		"ncAa",  // CALL_SELF_BASE
		"",      // YIELD
		"aa",    // YIELD_SIGNAL
		"a",     // YIELD_RESUME
		"t",     // JUMP
		"at",    // JUMP_IF
		"at",    // JUMP_IF_NOT
		"",      // JUMP_TO_DEFAULT_ARGUMENT
		"a",     // RETURN
		"aata",  // FOR_INIT
		"aata",  // FOR_LOOP
		"a",     // ASSERT
		"l",     // LINE
		"",      // END
	};
	return p_opcode >= 0 && p_opcode < OVFunction::OPCODE_MAX ? layouts[p_opcode] : nullptr;
}

inline std::string str(const String &p_s) {
	CharString cs = p_s.utf8();
	return cs.length() ? std::string(cs.get_data()) : std::string();
}

inline std::string address(const OVFunction &p_f, int p_addr) {
	int kind = p_addr >> OVFunction::ADDR_BITS;
	int index = p_addr & OVFunction::ADDR_MAX_INDEX;
	switch (kind) {
		case OVFunction::ADDR_SELF:
			return "self";
		case OVFunction::ADDR_CLASS:
			return "class";
		case OVFunction::ADDR_MEMBER:
			return "member(" + std::to_string(index) + ")";
		case OVFunction::ADDR_CLASS_CONST:
			return "class_const(" + (index < p_f.global_names.size() ? str(p_f.global_names[index]) : "?" + std::to_string(index)) + ")";
		case OVFunction::ADDR_CONST:
			if (index < p_f.constants.size()) {
				const Variant &v = p_f.constants[index];
				return "const(" + str(Variant::get_type_name(v.get_type())) + " " + str(String(v)) + ")";
			}
			return "const(?" + std::to_string(index) + ")";
		case OVFunction::ADDR_STACK:
			return "stack(" + std::to_string(index) + ")";
		case OVFunction::ADDR_VAR_STACK:
			return "var(" + std::to_string(index) + ")";
		case OVFunction::ADDR_GLOBAL:
			return "global(" + std::to_string(index) + ")";
		case OVFunction::ADDR_NIL:
			return "nil";
		default:
			return "bad(" + std::to_string(p_addr) + ")";
	}
}

// One line per instruction, "<address>: <NAME> <operands>", then the
// tables and the sizes.
inline std::string dump(const OVFunction &p_f) {
	std::string out = "func " + str(p_f.name) + " args=" + std::to_string(p_f._argument_count) + " stack=" + std::to_string(p_f._stack_size) + " calls=" + std::to_string(p_f._call_size) + " line=" + std::to_string(p_f._initial_line) + (p_f._static ? " static" : "") + "\n";
	const Vector<int32_t> &code = p_f.code;
	int ip = 0;
	while (ip < code.size()) {
		int op = code[ip];
		const char *layout = operand_layout(op);
		out += "  " + std::to_string(ip) + ": " + (layout ? OVFunction::get_opcode_name(op) : "?");
		if (!layout) {
			out += " " + std::to_string(op) + "\n";
			break;
		}
		int p = ip + 1;
		int count = 0;
		for (const char *l = layout; *l && p < code.size(); l++) {
			int w = code[p];
			switch (*l) {
				case 'a':
					out += " " + address(p_f, w);
					p++;
					break;
				case 'o':
					out += " " + (w >= 0 && w < Variant::OP_MAX ? str(Variant::get_operator_name(Variant::Operator(w))) : std::to_string(w));
					p++;
					break;
				case 'y':
					out += " " + (w >= 0 && w < Variant::VARIANT_MAX ? str(Variant::get_type_name(Variant::Type(w))) : std::to_string(w));
					p++;
					break;
				case 'f':
					out += std::string(" ") + (w >= 0 && w < OVFunctions::FUNC_MAX ? OVFunctions::get_func_name(OVFunctions::Function(w)) : "?");
					p++;
					break;
				case 'n':
					out += " '" + (w >= 0 && w < p_f.global_names.size() ? str(p_f.global_names[w]) : "?") + "'";
					p++;
					break;
				case 't':
					out += " ->" + std::to_string(w);
					p++;
					break;
				case 'l':
				case 'c':
					out += " " + std::to_string(w);
					count = w;
					p++;
					break;
				case 'A':
				case 'P':
					for (int i = 0; i < count * (*l == 'P' ? 2 : 1) && p < code.size(); i++) {
						out += " " + address(p_f, code[p++]);
					}
					break;
			}
		}
		out += "\n";
		ip = p;
	}
	if (p_f.default_arguments.size()) {
		out += "  defaults:";
		for (int i = 0; i < p_f.default_arguments.size(); i++) {
			out += " " + std::to_string(p_f.default_arguments[i]);
		}
		out += "\n";
	}
	return out;
}

// The entries of a map keyed by interned names in the order of the names'
// text (the map's own order follows their addresses, which vary by run).
template <class V>
std::vector<const typename Map<StringName, V>::Element *> by_name(const Map<StringName, V> &p_map) {
	std::vector<const typename Map<StringName, V>::Element *> out;
	for (const typename Map<StringName, V>::Element *E = p_map.front(); E; E = E->next()) {
		out.push_back(E);
	}
	std::sort(out.begin(), out.end(), [](const auto *p_a, const auto *p_b) { return str(p_a->key()) < str(p_b->key()); });
	return out;
}

// The functions of a script, then its members, constants and signals, each
// in name order.
inline std::string dump(const OVScript *p_script) {
	std::string out;
	for (const auto *E : by_name(p_script->member_functions)) {
		out += dump(*E->get());
	}
	for (const auto *E : by_name(p_script->member_indices)) {
		out += "member " + str(E->key()) + " " + std::to_string(E->get().index);
		if (E->get().setter != StringName()) {
			out += " set=" + str(E->get().setter);
		}
		if (E->get().getter != StringName()) {
			out += " get=" + str(E->get().getter);
		}
		out += "\n";
	}
	for (const auto *E : by_name(p_script->constants)) {
		out += "const " + str(E->key()) + " = " + str(Variant::get_type_name(E->get().get_type())) + "\n";
	}
	for (const auto *E : by_name(p_script->script_signals)) {
		out += "signal " + str(E->key()) + "(" + std::to_string(E->get().size()) + ")\n";
	}
	return out;
}

// "" when the function keeps every invariant of the instruction format.
inline std::string verify(const OVFunction &p_f, int p_member_count) {
	const Vector<int32_t> &code = p_f.code;
	int size = code.size();
	if (size == 0 || code[size - 1] != OVFunction::OPCODE_END) {
		return "END is not the last word";
	}
	if (p_f._code_size != size || p_f._constant_count != p_f.constants.size() || p_f._global_names_count != p_f.global_names.size()) {
		return "views out of date";
	}
	if (p_f._stack_size < p_f._argument_count) {
		return "stack smaller than the arguments";
	}
	auto check_addr = [&](int w) -> std::string {
		if (w < 0) {
			return "negative address";
		}
		int kind = w >> OVFunction::ADDR_BITS;
		int index = w & OVFunction::ADDR_MAX_INDEX;
		switch (kind) {
			case OVFunction::ADDR_SELF:
			case OVFunction::ADDR_CLASS:
			case OVFunction::ADDR_NIL:
				return index == 0 ? "" : "index on an indexless address";
			case OVFunction::ADDR_MEMBER:
				return index < p_member_count ? "" : "member out of range";
			case OVFunction::ADDR_CLASS_CONST:
				return index < p_f.global_names.size() ? "" : "class constant name out of range";
			case OVFunction::ADDR_CONST:
				return index < p_f.constants.size() ? "" : "constant out of range";
			case OVFunction::ADDR_STACK:
			case OVFunction::ADDR_VAR_STACK:
				return index < p_f._stack_size ? "" : "stack slot out of range";
			case OVFunction::ADDR_GLOBAL:
				return "";
			default:
				return "bad address kind";
		}
	};
	int ip = 0;
	while (ip < size) {
		int op = code[ip];
		const char *layout = operand_layout(op);
		if (!layout) {
			return "bad opcode " + std::to_string(op) + " at " + std::to_string(ip);
		}
		int p = ip + 1;
		int count = 0;
		for (const char *l = layout; *l; l++) {
			int n = (*l == 'A') ? count : (*l == 'P') ? 2 * count
			                                          : 1;
			if (n < 0 || p + n > size) {
				return "instruction runs past the code at " + std::to_string(ip);
			}
			for (int i = 0; i < n; i++, p++) {
				int w = code[p];
				std::string e;
				switch (*l) {
					case 'a':
					case 'A':
					case 'P':
						e = check_addr(w);
						break;
					case 'o':
						e = (w >= 0 && w < Variant::OP_MAX) ? "" : "bad operator";
						break;
					case 'y':
						e = (w >= 0 && w < Variant::VARIANT_MAX) ? "" : "bad type";
						break;
					case 'f':
						e = (w >= 0 && w < OVFunctions::FUNC_MAX) ? "" : "bad built-in";
						break;
					case 'n':
						e = (w >= 0 && w < p_f.global_names.size()) ? "" : "name out of range";
						break;
					case 't':
						e = (w >= 0 && w <= size) ? "" : "jump out of the code";
						break;
					case 'c':
						count = w;
						e = w >= 0 ? "" : "negative count";
						if (e.empty() && (op == OVFunction::OPCODE_CONSTRUCT || op == OVFunction::OPCODE_CALL || op == OVFunction::OPCODE_CALL_RET || op == OVFunction::OPCODE_CALL_BUILT_IN || op == OVFunction::OPCODE_CALL_SELF_BASE) && w > p_f._call_size) {
							e = "call larger than the call size";
						}
						break;
					default:
						break;
				}
				if (!e.empty()) {
					return e + " at " + std::to_string(ip);
				}
			}
		}
		ip = p;
	}
	for (int i = 0; i < p_f.default_arguments.size(); i++) {
		if (p_f.default_arguments[i] < 0 || p_f.default_arguments[i] > size) {
			return "default argument entry out of the code";
		}
	}
	return "";
}

// Every function of a script and of its inner classes; "" when all pass.
inline std::string verify(OVScript *p_script) {
	for (Map<StringName, OVFunction *>::Element *E = p_script->member_functions.front(); E; E = E->next()) {
		std::string e = verify(*E->get(), p_script->member_indices.size());
		if (!e.empty()) {
			return str(E->key()) + ": " + e;
		}
	}
	for (Map<StringName, Ref<OVScript>>::Element *E = p_script->subclasses.front(); E; E = E->next()) {
		std::string e = verify(E->get().ptr());
		if (!e.empty()) {
			return str(E->key()) + "." + e;
		}
	}
	return "";
}

} // namespace ov_listing
