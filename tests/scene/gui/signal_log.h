#pragma once

// Records signal emissions as "tag:signal(args)" lines: connect a signal with
// SignalLog::watch and read the lines with take(). The tag and the signal name
// travel as bound arguments, after the signal's own.

#include <string>
#include <vector>

#include "core/object.h"
#include "core/object_type_db.h"

class SignalLog : public Object {
	OV_CLASS(SignalLog, Object);

	void _add(const String &p_tag, const std::vector<Variant> &p_args) {
		std::string line = p_tag.utf8().get_data();
		line += "(";
		for (size_t i = 0; i < p_args.size(); i++) {
			line += (i ? "," : "") + std::string(String(p_args[i]).utf8().get_data());
		}
		lines.push_back(line + ")");
	}

public:
	std::vector<std::string> lines;

	void _sig0(const String &p_tag) { _add(p_tag, {}); }
	void _sig1(const Variant &p_a, const String &p_tag) { _add(p_tag, { p_a }); }
	void _sig2(const Variant &p_a, const Variant &p_b, const String &p_tag) { _add(p_tag, { p_a, p_b }); }

	// p_args: how many arguments the signal carries (0 to 2).
	void watch(Object *p_obj, const char *p_signal, int p_args, const char *p_tag = nullptr) {
		const String tag = String(p_tag ? p_tag : "") + (p_tag ? ":" : "") + p_signal;
		Vector<Variant> binds;
		binds.push_back(tag);
		static const char *methods[] = { "_sig0", "_sig1", "_sig2" };
		p_obj->connect(p_signal, this, methods[p_args], binds);
	}
	std::vector<std::string> take() {
		std::vector<std::string> r;
		r.swap(lines);
		return r;
	}

	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_sig0"), &SignalLog::_sig0);
		ObjectTypeDB::bind_method(_MD("_sig1"), &SignalLog::_sig1);
		ObjectTypeDB::bind_method(_MD("_sig2"), &SignalLog::_sig2);
	}
};
