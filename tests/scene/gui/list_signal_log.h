#pragma once

// ListSignalLog: records the signals of the objects it listens to as lines
// "signal arg arg ..." in one log, and can run a test's code inside a
// handler (to free the emitter, add items, and so on). Items and other
// objects print as their "name" metadata when they have one, else as "obj".

#include "core/object.h"
#include "core/object_type_db.h"

#include <functional>
#include <string>
#include <vector>

class ListSignalLog : public Object {
	OV_CLASS(ListSignalLog, Object);

	Variant _record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount < 1) {
			return Variant();
		}
		// The signal name is the last (bound) argument.
		const String signal = *p_args[p_argcount - 1];
		std::string line = signal.utf8().get_data();
		for (int i = 0; i < p_argcount - 1; i++) {
			line += " " + text(*p_args[i]);
		}
		lines.push_back(line);
		if (on_signal) {
			on_signal(line);
		}
		return Variant();
	}

public:
	std::vector<std::string> lines;
	std::function<void(const std::string &)> on_signal;

	static std::string text(const Variant &p_value) {
		if (p_value.get_type() == Variant::OBJECT) {
			Object *o = p_value;
			if (!o) {
				return "null";
			}
			return o->has_meta("name") ? std::string(String(o->get_meta("name")).utf8().get_data()) : std::string("obj");
		}
		if (p_value.get_type() == Variant::BOOL) {
			return bool(p_value) ? "true" : "false";
		}
		if (p_value.get_type() == Variant::NIL) {
			return "nil";
		}
		return String(p_value).utf8().get_data();
	}

	void listen(Object *p_source, const char *p_signal) {
		Vector<Variant> binds;
		binds.push_back(String(p_signal));
		p_source->connect(p_signal, this, "_record", binds);
	}
	void listen(Object *p_source, std::initializer_list<const char *> p_signals) {
		for (const char *s : p_signals) {
			listen(p_source, s);
		}
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(lines);
		return out;
	}

	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "_record";
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "_record", &ListSignalLog::_record, mi);
	}
};
