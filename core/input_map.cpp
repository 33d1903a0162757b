/*
 * Keeps the actions in two maps, one from name to ID and events, the other from ID back to name.
 * add_action and erase_action change both maps together, while load_from_globals empties the first
 * and refills it through add_action and action_add_event. Adding, testing and erasing a binding
 * all search with _find_event, so they share one idea of equality, that of _events_match.
 * event_is_action uses the same search, except for action events, which it settles by ID.
 */
#include "core/input_map.h"

#include "core/globals.h"
#include "core/object_type_db.h"

InputMap *InputMap::singleton = nullptr;
// Holds the ID that the next add_action will hand out, not the one given last.
int InputMap::last_id = 1;

static bool _events_match(const InputEvent &p_a, const InputEvent &p_b) {
	if (p_a.type != p_b.type) {
		return false;
	}
	if (p_a.type == InputEvent::KEY) {
		return p_a.key.scancode == p_b.key.scancode && p_a.key.mod.shift == p_b.key.mod.shift &&
				p_a.key.mod.alt == p_b.key.mod.alt && p_a.key.mod.control == p_b.key.mod.control &&
				p_a.key.mod.meta == p_b.key.mod.meta;
	}
	// Keys have returned by now. Testing the device before the key branch would tie each key
	// binding to a single device.
	if (p_a.device != p_b.device) {
		return false;
	}
	switch (p_a.type) {
		case InputEvent::MOUSE_BUTTON:
			return p_a.mouse_button.button_index == p_b.mouse_button.button_index;
		case InputEvent::JOYSTICK_MOTION:
			return p_a.joy_motion.axis == p_b.joy_motion.axis;
		case InputEvent::JOYSTICK_BUTTON:
			return p_a.joy_button.button_index == p_b.joy_button.button_index;
		// ACTION events end up here too, which is why event_is_action compares their ID instead of
		// searching the list.
		default:
			return false;
	}
}

// Linear search for the first match. The result points into p_list itself, so action_erase_event
// can hand it straight to erase.
List<InputEvent>::Element *InputMap::_find_event(List<InputEvent> &p_list, const InputEvent &p_event) const {
	for (List<InputEvent>::Element *E = p_list.front(); E; E = E->next()) {
		if (_events_match(E->get(), p_event)) {
			return E;
		}
	}
	return nullptr;
}

bool InputMap::has_action(const StringName &p_action) const {
	return input_map.has(p_action);
}

int InputMap::get_action_id(const StringName &p_action) const {
	// -1 cannot be mistaken for an action, since IDs start at 1.
	CHECK_COND_V(!input_map.has(p_action), -1);
	return input_map[p_action].id;
}

StringName InputMap::get_action_from_id(int p_id) const {
	CHECK_COND_V(!input_id_map.has(p_id), StringName());
	return input_id_map[p_id];
}

void InputMap::add_action(const StringName &p_action) {
	// A second add is refused, so the action keeps its ID and events. Going on would replace them
	// with an empty Action under a new ID.
	CHECK_COND(input_map.has(p_action));
	input_map[p_action] = Action();
	input_map[p_action].id = last_id;
	input_id_map[last_id] = p_action;
	last_id++;
}

void InputMap::erase_action(const StringName &p_action) {
	CHECK_COND(!input_map.has(p_action));
	// The ID is stored only in the action's entry, so the reverse entry has to go before that
	// entry is erased.
	input_id_map.erase(input_map[p_action].id);
	input_map.erase(p_action);
}

void InputMap::action_add_event(const StringName &p_action, const InputEvent &p_event) {
	// An ACTION event names an action by ID and is never looked up in a list, so binding one would
	// have no effect.
	CHECK_COND(p_event.type==InputEvent::ACTION);
	CHECK_COND(!input_map.has(p_action));
	Action &a = input_map[p_action];
	// "Already bound" is decided by matching, not by full equality: two motions of one axis on one
	// device are one binding, whatever their values.
	if (_find_event(a.inputs, p_event)) {
		return; // already bound
	}
	a.inputs.push_back(p_event);
}

bool InputMap::action_has_event(const StringName &p_action, const InputEvent &p_event) {
	CHECK_COND_V(!input_map.has(p_action), false);
	return _find_event(input_map[p_action].inputs, p_event) != nullptr;
}

void InputMap::action_erase_event(const StringName &p_action, const InputEvent &p_event) {
	CHECK_COND(!input_map.has(p_action));
	List<InputEvent> &inputs = input_map[p_action].inputs;
	List<InputEvent>::Element *E = _find_event(inputs, p_event);
	if (E) {
		// Removing one element is enough, because action_add_event never stores two events that
		// match each other.
		inputs.erase(E);
	}
}

const List<InputEvent> *InputMap::get_action_list(const StringName &p_action) {
	Map<StringName, Action>::Element *E = input_map.find(p_action);
	return E ? &E->get().inputs : nullptr;
}

// Copies the events into an Array for scripts. A missing action and an action without events both
// give an empty Array; has_action tells them apart.
Array InputMap::_get_action_list(const StringName &p_action) {
	Array ret;
	const List<InputEvent> *al = get_action_list(p_action);
	if (al) {
		for (const List<InputEvent>::Element *E = al->front(); E; E = E->next()) {
			ret.push_back(E->get());
		}
	}
	return ret;
}

bool InputMap::event_is_action(const InputEvent &p_event, const StringName &p_action) const {
	const Map<StringName, Action>::Element *E = input_map.find(p_action);
	if (!E) {
		EXPLAIN("Request for nonexistent InputMap action: " + String(p_action));
	}
	CHECK_COND_V(!E, false);

	// The ID must be the action's current one. After a reload the action has a new ID, so an event
	// carrying the earlier ID returns false.
	if (p_event.type == InputEvent::ACTION) {
		return p_event.action.action == E->get().id;
	}
	// The casts let this const query share _find_event, which takes a mutable list for the sake of
	// erasing. Nothing is changed here.
	return const_cast<InputMap *>(this)->_find_event(const_cast<List<InputEvent> &>(E->get().inputs), p_event) != nullptr;
}

void InputMap::load_from_globals() {
	// Neither input_id_map nor last_id is reset. If two actions had IDs 1 and 2, reloading the
	// same two gives them 3 and 4, and 1 and 2 still resolve to their names.
	input_map.clear();

	Globals *g = Globals::get_singleton();
	CHECK_NULL(g);
	List<PropertyInfo> pinfo;
	g->get_property_list(&pinfo);
	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!pi.name.begins_with("input/")) {
			continue;
		}
		// Cuts after the first slash only, so "input/ui/accept" becomes the action "ui/accept".
		String name = pi.name.substr(pi.name.find("/") + 1, pi.name.length());
		// The action has to exist before its events, as action_add_event refuses unknown names. A
		// setting with an empty array still makes an action.
		add_action(name);

		Array va = g->get(pi.name);
		for (int i = 0; i < va.size(); i++) {
			InputEvent ie = va[i];
			// A NONE event matches nothing, so storing it would only lengthen the list.
			if (ie.type == InputEvent::NONE) {
				continue;
			}
			action_add_event(name, ie);
		}
	}
}

void InputMap::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("has_action", "action"), &InputMap::has_action);
	ObjectTypeDB::bind_method(_MD("get_action_id", "action"), &InputMap::get_action_id);
	ObjectTypeDB::bind_method(_MD("get_action_from_id", "id"), &InputMap::get_action_from_id);
	ObjectTypeDB::bind_method(_MD("add_action", "action"), &InputMap::add_action);
	ObjectTypeDB::bind_method(_MD("erase_action", "action"), &InputMap::erase_action);
	ObjectTypeDB::bind_method(_MD("action_add_event", "action", "event"), &InputMap::action_add_event);
	ObjectTypeDB::bind_method(_MD("action_has_event", "action", "event"), &InputMap::action_has_event);
	ObjectTypeDB::bind_method(_MD("action_erase_event", "action", "event"), &InputMap::action_erase_event);
	// Scripts get the copying version, since the public get_action_list returns a raw pointer.
	ObjectTypeDB::bind_method(_MD("get_action_list", "action"), &InputMap::_get_action_list);
	ObjectTypeDB::bind_method(_MD("event_is_action", "event", "action"), &InputMap::event_is_action);
	ObjectTypeDB::bind_method(_MD("load_from_globals"), &InputMap::load_from_globals);
}

InputMap::InputMap() {
	CHECK_COND(singleton);
	singleton = this;
}

InputMap::~InputMap() {
	// An instance that was refused registration must not unregister the first one when it is
	// destroyed.
	if (singleton == this) {
		singleton = nullptr;
	}
}
