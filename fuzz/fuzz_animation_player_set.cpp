// AnimationPlayer's stored form and playback calls from arbitrary bytes:
// "anims/<name>" with animations or other values, "next/<name>",
// "blend_times" arrays of any length and element types, "playback/play",
// "autoplay" and "speed", interleaved with play, queue, stop, seek and
// advance with any time (NaN and infinities included), on a player outside
// any tree.
//
// Oracle: round trip. The stored properties copied in list order onto a new
// player read back the same (compared as text), and no blend time below or
// equal to 0 is ever kept.

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_core_setup.h"
#include "scene/animation/animation_player.h"
#include "scene/scene_string_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Turns the fuzzer's bytes into calls on an AnimationPlayer and aborts when the player's state
// breaks a rule. PlayerFuzzInput is the single cursor over the input: operation codes, names,
// numbers and property values are all drawn from it in turn. After a one-time type registration,
// each run edits one player, inspects its blend times, then copies its stored properties to a
// second player and compares the two.
struct PlayerFuzzInput {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool empty() const { return pos >= size; }
	// Reads past the end give 0 rather than failing, so an operation cut short still runs: real()
	// then returns NaN and name() returns "a".
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	float real() {
		uint8_t kind = byte();
		switch (kind % 6) {
			case 0:
				return std::numeric_limits<float>::quiet_NaN();
			case 1:
				// Bit 3 picks the sign: kind 1 gives minus infinity, kind 13 (13 % 6 is 1, bit 3
				// set) plus infinity.
				return (kind & 8) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
			default:
				// Finite values run from -2 (byte 0) through 0 (byte 64) to 5.96875 (byte 255), so
				// zero and negative times occur too.
				return (int(byte()) - 64) / 32.0f;
		}
	}
	String name() {
		static const char *const names[] = { "a", "b", "c", "*", "a/b", "x:y", "p,q", "" };
		return names[byte() % 8];
	}
};

Ref<Animation> player_fuzz_animation(PlayerFuzzInput &p_in) {
	Ref<Animation> a = memnew(Animation);
	// Byte 16 gives a length of 0, byte 0 gives 2 and byte 255 gives 29.875; the absolute value
	// keeps it from going negative.
	a->set_length(Math::abs((int(p_in.byte()) - 16) / 8.0f));
	a->set_loop(p_in.byte() & 1);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath(".:editor/display_folded"));
	a->value_track_set_continuous(t, p_in.byte() & 1);
	a->track_insert_key(t, p_in.real(), p_in.byte() & 1);
	return a;
}

Variant player_fuzz_value(PlayerFuzzInput &p_in) {
	switch (p_in.byte() % 6) {
		case 0:
			return Variant();
		case 1:
			return player_fuzz_animation(p_in);
		case 2:
			return p_in.name();
		case 3:
			return p_in.real();
		case 4: {
			Array a;
			// Zero to nine elements, so a "blend_times" array may end in the middle of a triple.
			int count = p_in.byte() % 10;
			for (int i = 0; i < count; i++) {
				switch (p_in.byte() % 3) {
					case 0:
						a.push_back(p_in.name());
						break;
					case 1:
						a.push_back(p_in.real());
						break;
					default:
						a.push_back(Variant());
						break;
				}
			}
			return a;
		}
		default:
			return int(p_in.byte()) - 128;
	}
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
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<Animation>();
	ObjectTypeDB::register_type<Node>();
	ObjectTypeDB::register_type<AnimationPlayer>();
	atexit([]() {
		ObjectTypeDB::cleanup();
		SceneStringNames::free();
		CoreStringNames::free();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// The static initializer runs once per process; if the fuzzing driver has already called
	// LLVMFuzzerInitialize, its own flag makes this call return at once.
	static bool ready = (LLVMFuzzerInitialize(nullptr, nullptr), true);
	(void)ready;
	PlayerFuzzInput in{ p_data, p_size };
	AnimationPlayer *player = memnew(AnimationPlayer);
	static const char *const props[] = { "anims/", "next/", "blend_times", "playback/play", "autoplay", "speed", "playback/active" };
	int ops = 0;
	// At most 64 operations run, which bounds the work per input; bytes beyond them are ignored.
	while (!in.empty() && ops++ < 64) {
		uint8_t op = in.byte();
		switch (op % 8) {
			case 0:
			case 1: {
				String prop = props[in.byte() % 7];
				// Only "anims/" and "next/" take a name; "a/b" puts a second slash in the path,
				// and the empty name leaves the bare prefix.
				if (prop.ends_with("/"))
					prop += in.name();
				player->set(prop, player_fuzz_value(in));
			} break;
			case 2:
				player->play(in.name(), in.real(), in.real(), in.byte() & 1);
				break;
			case 3:
				player->queue(in.name());
				break;
			case 4:
				player->stop(in.byte() & 1);
				break;
			case 5:
				player->seek(in.real(), in.byte() & 1);
				break;
			case 6:
				player->advance(in.real());
				break;
			default:
				player->set_blend_time(in.name(), in.name(), in.real());
				break;
		}
	}

	Array blend_times = player->get("blend_times");
	// Entries come in threes with the time last, hence indices 2, 5, 8.
	for (int i = 2; i < blend_times.size(); i += 3) {
		// The negated comparison also catches NaN, which a test for <= 0 would let through.
		if (!(float(blend_times[i]) > 0)) {
			fprintf(stderr, "blend time %g kept\n", float(blend_times[i]));
			abort();
		}
	}
	List<PropertyInfo> list;
	player->get_property_list(&list);
	AnimationPlayer *copy = memnew(AnimationPlayer);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_STORAGE)
			copy->set(E->get().name, player->get(E->get().name));
	}
	// Comparison waits until every property is copied, so a later write that disturbs an earlier
	// property shows up.
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		// As text a NaN matches another NaN, while as numbers they would differ.
		String a = player->get(E->get().name);
		String b = copy->get(E->get().name);
		if (a != b) {
			fprintf(stderr, "%s: %s != %s\n", String(E->get().name).utf8().get_data(), a.utf8().get_data(), b.utf8().get_data());
			abort();
		}
	}
	// Nodes are not reference counted and neither player has a parent to free it, so both are
	// deleted by hand.
	memdelete(copy);
	memdelete(player);
	return 0;
}
