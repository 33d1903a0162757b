// Variant::call and Variant::construct over every kind, every registered
// method name (and one that is not), 0 to 6 arguments of every kind, with
// receivers and arguments built from the input. Nothing may crash, read out
// of bounds or hit undefined behaviour (UBSan is fatal).
//
// Input: kind of the receiver, method index, argument count, then per value
// one kind byte followed by the bytes that kind reads (FuzzReader yields
// zeros past the end).
//
// Oracles, from the method's own listing:
//   - a refused call or construction answers Nil;
//   - more arguments than declared is CALL_TOO_MANY_ARGUMENTS with the
//     declared count; fewer than the declared count minus the defaults is
//     CALL_TOO_FEW_ARGUMENTS;
//   - an accepted call's result is of the declared result kind, or Nil for
//     the rows declared Nil and the plane intersections that found no point;
//   - an accepted construction is of the kind asked for.
// Integers stay within a byte's range, and so do the size arguments of
// resize, resized, pad_zeros and pad_decimals whatever kind they come as:
// memory stays bounded.

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>

static void fail(const char *p_what, const MethodInfo *p_method, int p_type) {
	fprintf(stderr, "%s (kind %d, method %s)\n", p_what, p_type, p_method ? String(p_method->name).utf8().get_data() : "-");
	abort();
}

static String read_string(FuzzReader &r) {
	String s;
	const int len = r.u8() % 12;
	for (int i = 0; i < len; i++) {
		s += (CharType)r.u8();
	}
	return s;
}

static Vector2 read_v2(FuzzReader &r) {
	float x = r.f32();
	return Vector2(x, r.f32());
}

static Vector3 read_v3(FuzzReader &r) {
	float x = r.f32();
	float y = r.f32();
	return Vector3(x, y, r.f32());
}

static Variant read_value(FuzzReader &r, int p_kind, int p_depth = 0);

static Variant read_value(FuzzReader &r) {
	return read_value(r, r.u8() % Variant::VARIANT_MAX);
}

static Variant read_value(FuzzReader &r, int p_kind, int p_depth) {
	switch (p_kind) {
		case Variant::NIL: return Variant();
		case Variant::BOOL: return r.u8() & 1;
		case Variant::INT: return (int)(int8_t)r.u8();
		case Variant::REAL: return r.f32();
		case Variant::STRING: return read_string(r);
		case Variant::VECTOR2: return read_v2(r);
		case Variant::RECT2: {
			Vector2 pos = read_v2(r);
			return Rect2(pos, read_v2(r));
		}
		case Variant::VECTOR3: return read_v3(r);
		case Variant::MATRIX32: {
			Vector2 x = read_v2(r);
			Vector2 y = read_v2(r);
			return Matrix32(x, y, read_v2(r));
		}
		case Variant::PLANE: {
			Vector3 n = read_v3(r);
			return Plane(n, r.f32());
		}
		case Variant::QUAT: {
			Vector3 v = read_v3(r);
			return Quat(v.x, v.y, v.z, r.f32());
		}
		case Variant::_AABB: {
			Vector3 pos = read_v3(r);
			return AABB(pos, read_v3(r));
		}
		case Variant::MATRIX3: {
			Vector3 x = read_v3(r);
			Vector3 y = read_v3(r);
			return Matrix3(x, y, read_v3(r));
		}
		case Variant::TRANSFORM: {
			Vector3 x = read_v3(r);
			Vector3 y = read_v3(r);
			Vector3 z = read_v3(r);
			return Transform(x, y, z, read_v3(r));
		}
		case Variant::COLOR: {
			Vector3 c = read_v3(r);
			return Color(c.x, c.y, c.z, r.f32());
		}
		case Variant::IMAGE: {
			const int w = r.u8() % 5;
			const int h = r.u8() % 5;
			const Image::Format format = Image::Format(r.u8() % Image::FORMAT_MAX);
			if (w == 0 || h == 0 || format >= Image::FORMAT_INDEXED) {
				return Image();
			}
			Image img(w, h, false, format);
			const int x = r.u8() % w;
			const int y = r.u8() % h;
			img.put_pixel(x, y, Color(1, 0.5, 0, r.u8() / 255.0f));
			return img;
		}
		case Variant::NODE_PATH: return NodePath(read_string(r));
		case Variant::_RID: return RID();
		case Variant::OBJECT: return Variant((Object *)nullptr);
		case Variant::INPUT_EVENT: {
			InputEvent ev;
			ev.type = InputEvent::Type(r.u8() % 9);
			ev.key.pressed = r.u8() & 1;
			ev.key.echo = r.u8() & 1;
			return ev;
		}
		case Variant::DICTIONARY: {
			Dictionary d;
			const int n = p_depth < 2 ? r.u8() % 4 : 0;
			for (int i = 0; i < n; i++) {
				Variant k = read_value(r, r.u8() % Variant::VARIANT_MAX, p_depth + 1);
				d[k] = read_value(r, r.u8() % Variant::VARIANT_MAX, p_depth + 1);
			}
			return d;
		}
		case Variant::ARRAY: {
			Array a;
			const int n = p_depth < 2 ? r.u8() % 4 : 0;
			for (int i = 0; i < n; i++) {
				a.push_back(read_value(r, r.u8() % Variant::VARIANT_MAX, p_depth + 1));
			}
			return a;
		}
		default: {
			// A pool array: its elements through the Array conversion.
			Array a;
			const int n = r.u8() % 5;
			static const Variant::Type elems[] = { Variant::INT, Variant::INT, Variant::REAL, Variant::STRING, Variant::VECTOR2, Variant::VECTOR3, Variant::COLOR };
			for (int i = 0; i < n; i++) {
				a.push_back(read_value(r, elems[p_kind - Variant::RAW_ARRAY], p_depth + 1));
			}
			const Variant *arg = nullptr;
			Variant av = a;
			arg = &av;
			Variant::CallError err;
			return Variant::construct(Variant::Type(p_kind), &arg, 1, err);
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	register_variant_methods();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	const int type = r.u8() % Variant::VARIANT_MAX;
	const int method_index = r.u8();
	const int argc = r.u8() % 7;

	Variant self = read_value(r, type);
	Variant args[6];
	const Variant *ptrs[6];
	for (int i = 0; i < argc; i++) {
		args[i] = read_value(r);
		ptrs[i] = &args[i];
	}

	List<MethodInfo> methods;
	self.get_method_list(&methods);
	const MethodInfo *method = nullptr;
	StringName name = "no_such_method";
	if (methods.size() > 0 && method_index % (methods.size() + 1) != 0) {
		method = &methods[method_index % (methods.size() + 1) - 1];
		name = method->name;
		// Reads or writes files named by the input.
		if (type == Variant::IMAGE && (name == "load" || name == "save_png")) {
			return 0;
		}
		// A size that reaches the allocator is honoured as asked: from a
		// real or a text it can be near 2^31 (gigabytes, and a long fill),
		// which is no fault. Such sizes are kept within a byte's range too.
		if (name == "resize" || name == "resized" || name == "pad_zeros" || name == "pad_decimals") {
			for (int i = 0; i < argc && i < method->arguments.size(); i++) {
				if (method->arguments[i].type == Variant::INT) {
					args[i] = (int)(int8_t)(int)args[i];
				}
			}
		}
	}

	Variant::CallError err;
	Variant ret = self.call(name, ptrs, argc, err);
	if (err.error != Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
		fail("a refused call answered a value", method, type);
	}
	if (!method) {
		if (type != Variant::OBJECT && err.error != Variant::CallError::CALL_INVALID_METHOD) {
			fail("an unknown name was not refused", method, type);
		}
	} else {
		const int declared = method->arguments.size();
		const int needed = declared - method->default_arguments.size();
		if (argc > declared && (err.error != Variant::CallError::CALL_TOO_MANY_ARGUMENTS || err.argument != declared)) {
			fail("too many arguments not refused", method, type);
		}
		if (argc < needed && err.error != Variant::CallError::CALL_TOO_FEW_ARGUMENTS) {
			fail("too few arguments not refused", method, type);
		}
		const Variant::Type rt = method->return_val.type;
		if (err.error == Variant::CallError::CALL_OK && rt != Variant::NIL && ret.get_type() != rt && !(type == Variant::PLANE && ret.get_type() == Variant::NIL)) {
			fail("result of another kind than declared", method, type);
		}
	}

	Variant::CallError cerr;
	const int ctype = method_index % Variant::VARIANT_MAX;
	Variant built = Variant::construct(Variant::Type(ctype), ptrs, argc, cerr);
	if (cerr.error != Variant::CallError::CALL_OK && built.get_type() != Variant::NIL) {
		fail("a refused construction answered a value", nullptr, ctype);
	}
	if (cerr.error == Variant::CallError::CALL_OK && built.get_type() != ctype) {
		fail("construction of another kind", nullptr, ctype);
	}
	return 0;
}
