// Dynamic calls with outside input: method names, argument counts and kinds
// through Object::call and MethodBind::call, connection records made from
// arbitrary values, and class instancing by name. Nothing here may crash,
// overrun or leak; refused calls come back in the CallError.
//
// Oracle (model), for calls of the target's own methods: a table of their
// parameters written here decides the answer: too many or too few arguments
// are refused with the accepted count, arguments all of the declared kinds
// are accepted, and an accepted call returns what the method computes from
// its arguments (converted as a call converts them) and its defaults.
//
// Input: a stream of commands, one byte each, followed by their operands:
//   0: call a name            [len u8][name bytes][argc u8][args...]
//   1: call every bind by index [idx u8][argc u8][args...]
//   2: Connection from a value  [value]
//   3: instance a class by name [len u8][name bytes]
// A value is [kind u8][payload]: nil, bool, int (4 bytes), real (8 bytes),
// string ([len u8][bytes]), the target object, an array of values, a
// dictionary of string keys.

#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/string_db.h"
#include "fuzz/fuzz_core_setup.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class FuzzTarget : public Object {
	OV_CLASS(FuzzTarget, Object);

public:
	int add(int a, int b) { return (int)((uint32_t)a + (uint32_t)b); } // wraps: inputs are arbitrary
	String join(const String &a, const String &b, int n) { return a + b + itos(n); }
	Variant echo(const Variant &v) { return v; }
	int count(const Array &a) { return a.size(); }
	bool obj(Object *o) { return o != nullptr; }
	int typed(FuzzTarget *t) { return t ? 1 : 0; }
	double real(double d, bool b) { return b ? d : -d; }
	void nothing() {}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("add", "a", "b"), &FuzzTarget::add, DEFVAL(1));
		ObjectTypeDB::bind_method(_MD("join", "a", "b", "n"), &FuzzTarget::join, DEFVAL("x"), DEFVAL(2));
		ObjectTypeDB::bind_method(_MD("echo", "v"), &FuzzTarget::echo);
		ObjectTypeDB::bind_method(_MD("count", "a"), &FuzzTarget::count);
		ObjectTypeDB::bind_method(_MD("obj", "o:Object"), &FuzzTarget::obj);
		ObjectTypeDB::bind_method(_MD("typed", "t:FuzzTarget"), &FuzzTarget::typed);
		ObjectTypeDB::bind_method(_MD("real", "d", "b"), &FuzzTarget::real);
		ObjectTypeDB::bind_method(_MD("nothing"), &FuzzTarget::nothing);
	}
};

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool more() const { return pos < size; }
	uint8_t u8() { return pos < size ? data[pos++] : 0; }
	void bytes(void *p_out, size_t p_n) {
		memset(p_out, 0, p_n);
		size_t n = (size - pos) < p_n ? (size - pos) : p_n;
		memcpy(p_out, data + pos, n);
		pos += n;
	}
	String text() {
		uint8_t len = u8();
		char buf[256];
		bytes(buf, len);
		buf[len] = 0;
		return String(buf);
	}
};

Variant read_value(Reader &r, Object *p_target, int p_depth) {
	switch (r.u8() % 8) {
		case 0:
			return Variant();
		case 1:
			return Variant((bool)(r.u8() & 1));
		case 2: {
			int32_t i;
			r.bytes(&i, 4);
			return Variant(i);
		}
		case 3: {
			double d;
			r.bytes(&d, 8);
			return Variant(d);
		}
		case 4:
			return Variant(r.text());
		case 5:
			return Variant(p_target);
		case 6: {
			Array a;
			int n = p_depth < 3 ? r.u8() % 4 : 0;
			for (int i = 0; i < n; i++)
				a.push_back(read_value(r, p_target, p_depth + 1));
			return a;
		}
		default: {
			Dictionary d;
			int n = p_depth < 3 ? r.u8() % 4 : 0;
			for (int i = 0; i < n; i++) {
				String k = r.text();
				d[k] = read_value(r, p_target, p_depth + 1);
			}
			return d;
		}
	}
}

bool initialized = false;

void fail(const char *p_method, const char *p_what) {
	fprintf(stderr, "object_call: %s: %s\n", p_method, p_what);
	abort();
}

// The target's methods as declared above: parameter kinds (NIL takes any
// value) and how many trailing ones have defaults.
struct Signature {
	const char *name;
	int count;
	int defaults;
	Variant::Type kinds[3];
};

const Signature signatures[] = {
	{ "add", 2, 1, { Variant::INT, Variant::INT } },
	{ "join", 3, 2, { Variant::STRING, Variant::STRING, Variant::INT } },
	{ "echo", 1, 0, { Variant::NIL } },
	{ "count", 1, 0, { Variant::ARRAY } },
	{ "obj", 1, 0, { Variant::OBJECT } },
	{ "typed", 1, 0, { Variant::OBJECT } },
	{ "real", 2, 0, { Variant::REAL, Variant::BOOL } },
	{ "nothing", 0, 0, {} },
};

bool same_real(double p_a, double p_b) {
	return p_a == p_b || (std::isnan(p_a) && std::isnan(p_b));
}

void check_call(const StringName &p_name, const Variant *p_args, int p_argc, const Variant::CallError &p_error, const Variant &p_ret) {
	const Signature *sig = nullptr;
	for (const Signature &s : signatures) {
		if (p_name == StringName(s.name)) {
			sig = &s;
		}
	}
	if (!sig) {
		return;
	}
	if (p_argc > sig->count) {
		if (p_error.error != Variant::CallError::CALL_TOO_MANY_ARGUMENTS || p_error.argument != sig->count) {
			fail(sig->name, "too many arguments not refused as such");
		}
		return;
	}
	if (p_argc < sig->count - sig->defaults) {
		if (p_error.error != Variant::CallError::CALL_TOO_FEW_ARGUMENTS || p_error.argument != sig->count - sig->defaults) {
			fail(sig->name, "too few arguments not refused as such");
		}
		return;
	}
	bool exact = true;
	for (int i = 0; i < p_argc; i++) {
		exact = exact && (sig->kinds[i] == Variant::NIL || p_args[i].get_type() == sig->kinds[i]);
	}
	if (p_error.error != Variant::CallError::CALL_OK) {
		if (exact) {
			fail(sig->name, "arguments of the declared kinds refused");
		}
		if (!(p_ret.get_type() == Variant::NIL)) {
			fail(sig->name, "a refused call answered a value");
		}
		return;
	}
	const String name = sig->name;
	bool right = true;
	if (name == "add") {
		const int b = p_argc > 1 ? (int)p_args[1] : 1;
		right = p_ret.get_type() == Variant::INT && (int)p_ret == (int)((uint32_t)(int)p_args[0] + (uint32_t)b);
	} else if (name == "join") {
		const String b = p_argc > 1 ? (String)p_args[1] : String("x");
		const int n = p_argc > 2 ? (int)p_args[2] : 2;
		right = p_ret.get_type() == Variant::STRING && (String)p_ret == (String)p_args[0] + b + itos(n);
	} else if (name == "echo") {
		right = p_ret.get_type() == p_args[0].get_type() && p_ret.hash() == p_args[0].hash();
	} else if (name == "count") {
		right = p_ret.get_type() == Variant::INT && (int)p_ret == ((Array)p_args[0]).size();
	} else if (name == "obj") {
		right = p_ret.get_type() == Variant::BOOL && (bool)p_ret == ((Object *)p_args[0] != nullptr);
	} else if (name == "typed") {
		right = p_ret.get_type() == Variant::INT && (int)p_ret == ((Object *)p_args[0] != nullptr ? 1 : 0);
	} else if (name == "real") {
		const double d = p_args[0];
		right = p_ret.get_type() == Variant::REAL && same_real((double)p_ret, (bool)p_args[1] ? d : -d);
	} else {
		right = (p_ret.get_type() == Variant::NIL);
	}
	if (!right) {
		fail(sig->name, "an accepted call answered another value");
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	ObjectTypeDB::init();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<WeakRef>();
	ObjectTypeDB::register_type<FuzzTarget>();
	memnew(MessageQueue);
	// Shut down as the engine does, so the leak check at exit sees nothing.
	atexit([]() {
		memdelete(MessageQueue::get_singleton());
		ObjectTypeDB::cleanup();
	});
	initialized = true;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Reader r{ p_data, p_size };
	FuzzTarget *target = memnew(FuzzTarget);
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("FuzzTarget", &methods, true);

	int steps = 0;
	while (r.more() && steps++ < 64) {
		switch (r.u8() % 4) {
			case 0:
			case 1: {
				StringName name;
				bool by_name = (r.data[r.pos - 1] % 4) == 0;
				if (by_name) {
					name = r.text();
				} else {
					int idx = r.u8() % methods.size();
					name = methods[idx].name;
				}
				if (name == StringName("free") || name == StringName("call_deferred"))
					break; // the target must survive the input; deferred calls are flushed below
				int argc = r.u8() % 12;
				Variant args[12];
				const Variant *argp[12];
				for (int i = 0; i < argc; i++) {
					args[i] = read_value(r, target, 0);
					argp[i] = &args[i];
				}
				Variant::CallError ce;
				if (by_name) {
					Variant ret = target->call(name, argp, argc, ce);
					check_call(name, args, argc, ce, ret);
				} else {
					MethodBind *mb = ObjectTypeDB::get_method("FuzzTarget", name);
					if (mb) {
						Variant ret = mb->call(target, argp, argc, ce);
						check_call(name, args, argc, ce, ret);
					}
				}
			} break;
			case 2: {
				Variant v = read_value(r, target, 0);
				Object::Connection c(v);
				Variant back = c;
				(void)back;
			} break;
			case 3: {
				String name = r.text();
				Object *o = ObjectTypeDB::instance(name);
				if (o && !o->cast_to<Reference>())
					memdelete(o);
				else if (o)
					Ref<Reference>(o->cast_to<Reference>()); // takes it over and frees it
			} break;
		}
	}
	MessageQueue::get_singleton()->flush();
	memdelete(target);
	return 0;
}
