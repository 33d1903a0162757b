// Tween records from arbitrary bytes, made through the script interface:
// interpolate_property, interpolate_method, follow_property and callbacks
// with any time, delay, transition and ease (NaN and infinities, kinds past
// the last one) on a second tween's speed and repeat flag (a target with no
// server behind it), interleaved with start, seek, set_speed, stop, resume,
// reset and remove, on a tween outside any tree.
//
// Oracle: a refused value leaves no trace. The tween's clock, run time and
// speed stay finite, and so does the target's speed, since every value a
// record is given is finite.

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/animation/tween.h"
#include "scene/scene_string_names.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>

namespace {

struct TweenFuzzInput {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool empty() const { return pos >= size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	// Times, delays and speeds: NaN, the infinities, 0 and small values.
	float time() {
		const uint8_t kind = byte();
		switch (kind % 6) {
			case 0:
				return std::numeric_limits<float>::quiet_NaN();
			case 1:
				return (kind & 8) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
			case 2:
				return 0;
			default:
				return (int(byte()) - 32) / 16.0f;
		}
	}
	// Values of the records: always finite.
	float finite() { return (int(byte()) - 128) / 8.0f; }
};

// A script's call of any number of arguments.
void tween_fuzz_call(Object *p_object, const char *p_method, std::initializer_list<Variant> p_args) {
	const Variant *args[10];
	int n = 0;
	for (const Variant &a : p_args) {
		args[n++] = &a;
	}
	Variant::CallError ce;
	p_object->call(p_method, args, n, ce);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	static bool done = false;
	if (done)
		return 0;
	done = true;
	fuzz_core_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	SceneStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_type<Tween>();
	atexit([]() {
		ObjectTypeDB::cleanup();
		SceneStringNames::free();
		CoreStringNames::free();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (LLVMFuzzerInitialize(nullptr, nullptr), true);
	(void)ready;
	TweenFuzzInput in{ p_data, p_size };
	Tween *tween = memnew(Tween);
	Tween *target = memnew(Tween);
	static const char *const properties[] = { "playback/speed", "playback/repeat", "missing" };
	static const char *const methods[] = { "set_speed", "set_repeat", "missing" };
	int ops = 0;
	while (!in.empty() && ops++ < 64) {
		const uint8_t op = in.byte();
		const int trans = int(in.byte() % 14) - 1; // -1 and past the last kind too
		const int ease = int(in.byte() % 6) - 1;
		const int which = in.byte() % 3;
		const Variant from = which == 1 ? Variant(bool(in.byte() & 1)) : Variant(in.finite());
		const Variant to = which == 1 ? Variant(bool(in.byte() & 1)) : Variant(in.finite());
		switch (op % 10) {
			case 0:
				tween_fuzz_call(tween, "interpolate_property", { target, properties[which], from, to, in.time(), trans, ease, in.time() });
				break;
			case 1:
				tween_fuzz_call(tween, "interpolate_method", { target, methods[which], from, to, in.time(), trans, ease, in.time() });
				break;
			case 2:
				tween_fuzz_call(tween, "follow_property", { target, properties[which], from, target, properties[in.byte() % 3], in.time(), trans, ease, in.time() });
				break;
			case 3:
				tween->call("interpolate_callback", target, in.time(), "set_speed", in.finite());
				break;
			case 4:
				tween->call("start");
				break;
			case 5:
				tween->call("seek", in.time());
				break;
			case 6:
				tween->call("set_speed", in.time());
				break;
			case 7:
				tween->call((in.byte() & 1) ? "stop_all" : "resume_all");
				break;
			case 8:
				tween->call((in.byte() & 1) ? "reset_all" : "remove", target, properties[which]);
				break;
			default:
				tween->call("remove_all");
				break;
		}
		if (!std::isfinite(tween->tell()) || !std::isfinite(tween->get_runtime()) || !std::isfinite(tween->get_speed())) {
			abort();
		}
		if (!std::isfinite(target->get_speed())) {
			abort();
		}
	}
	memdelete(tween);
	memdelete(target);
	return 0;
}
