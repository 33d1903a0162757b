// The "input/" settings through InputMap::load_from_globals: the input is
// the body of an engine.cfg "[input]" section (so every line is an action),
// loaded into a fresh store, then into a fresh map.
//
// Oracle: a model built here from the store's values and the matching rules
// of input actions (not from the map's code): every "input/" setting is an
// action whose event list is the setting's events in order, with empty
// events dropped and each event that matches an earlier one dropped; every
// action has its own ID, which names it back.

#include "core/input_map.h"
#include "fuzz/fuzz_setup_settings.h"

#include <vector>

static bool model_matches(const InputEvent &p_a, const InputEvent &p_b) {
	if (p_a.type != p_b.type) {
		return false;
	}
	switch (p_a.type) {
		case InputEvent::KEY:
			return p_a.key.scancode == p_b.key.scancode && p_a.key.mod.shift == p_b.key.mod.shift &&
					p_a.key.mod.alt == p_b.key.mod.alt && p_a.key.mod.control == p_b.key.mod.control &&
					p_a.key.mod.meta == p_b.key.mod.meta;
		case InputEvent::MOUSE_BUTTON:
			return p_a.device == p_b.device && p_a.mouse_button.button_index == p_b.mouse_button.button_index;
		case InputEvent::JOYSTICK_MOTION:
			return p_a.device == p_b.device && p_a.joy_motion.axis == p_b.joy_motion.axis;
		case InputEvent::JOYSTICK_BUTTON:
			return p_a.device == p_b.device && p_a.joy_button.button_index == p_b.joy_button.button_index;
		default:
			return false; // the other kinds never match, not even themselves
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_setup_settings(".cfg");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > FUZZ_SETTINGS_MAX_INPUT) {
		return 0;
	}
	std::string text = "[input]\n";
	text.append((const char *)p_data, p_size);
	if (!fuzz_settings_write((const uint8_t *)text.data(), text.size())) {
		return 0;
	}
	// A map per input: one kept across inputs would hold every ID it ever
	// handed out, and the leak check after each unbalanced input is slow.
	Globals *g = memnew(Globals);
	InputMap *input_map = memnew(InputMap);
	if (g->_load_settings(fuzz_settings_file()) != OK) {
		abort();
	}
	input_map->load_from_globals();

	List<PropertyInfo> props;
	g->get_property_list(&props);
	std::vector<int> ids;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const String &name = E->get().name;
		if (!name.begins_with("input/")) {
			continue;
		}
		StringName action = name.substr(6, name.length() - 6);
		std::vector<InputEvent> expected;
		Array events = g->get(name);
		for (int i = 0; i < events.size(); i++) {
			InputEvent ev = events[i];
			if (ev.type == InputEvent::NONE) {
				continue;
			}
			bool seen = false;
			for (const InputEvent &x : expected) {
				seen = seen || model_matches(x, ev);
			}
			if (!seen) {
				expected.push_back(ev);
			}
		}

		if (!input_map->has_action(action)) {
			abort();
		}
		const List<InputEvent> *got = input_map->get_action_list(action);
		if (!got || got->size() != (int)expected.size()) {
			abort();
		}
		size_t i = 0;
		for (const List<InputEvent>::Element *F = got->front(); F; F = F->next(), i++) {
			if (!(F->get() == expected[i]) || !input_map->event_is_action(F->get(), action)) {
				abort();
			}
		}
		int id = input_map->get_action_id(action);
		for (int other : ids) {
			if (other == id) {
				abort();
			}
		}
		ids.push_back(id);
		if (input_map->get_action_from_id(id) != action) {
			abort();
		}
	}
	memdelete(input_map);
	memdelete(g);
	return 0;
}
