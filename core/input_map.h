#pragma once

// Named input actions. An action is a name bound to a list of events; an
// event that matches one of them counts as that action. Each action also has
// a numeric ID (action events carry IDs, not names) from one process-wide
// counter that starts at 1 and is never reset, so an ID names at most one
// action for the life of the process.
//
// Matching: the kinds must be equal; keys then compare scancode and the four
// modifiers (any device, pressed state and echo ignored); mouse and joystick
// buttons compare device and button index; joystick motion device and axis
// (not the value). Other kinds never match, even themselves.
//
// Invariant: every action in input_map has its ID in input_id_map. Only
// load_from_globals leaves IDs of removed actions there, so that IDs handed
// out before a reload still resolve to their names.

#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/string_db.h"

class InputMap : public Object {
	OV_CLASS(InputMap, Object);

public:
	struct Action {
		int id = 0;
		List<InputEvent> inputs;
	};

private:
	static InputMap *singleton;
	static int last_id;

	Map<StringName, Action> input_map;
	Map<int, StringName> input_id_map;

	List<InputEvent>::Element *_find_event(List<InputEvent> &p_list, const InputEvent &p_event) const;
	Array _get_action_list(const StringName &p_action);

protected:
	static void _bind_methods();

public:
	static InputMap *get_singleton() { return singleton; }

	bool has_action(const StringName &p_action) const;
	int get_action_id(const StringName &p_action) const;
	StringName get_action_from_id(int p_id) const;
	// Whether p_id was handed to an action (quietly, unlike get_action_from_id).
	bool has_id(int p_id) const { return input_id_map.has(p_id); }
	void add_action(const StringName &p_action);
	void erase_action(const StringName &p_action);

	void action_add_event(const StringName &p_action, const InputEvent &p_event);
	bool action_has_event(const StringName &p_action, const InputEvent &p_event);
	void action_erase_event(const StringName &p_action, const InputEvent &p_event);

	// The action's events in the order they were added; null for a missing
	// action. Valid until the action changes.
	const List<InputEvent> *get_action_list(const StringName &p_action);
	bool event_is_action(const InputEvent &p_event, const StringName &p_action) const;

	// Replaces every action with those of the "input/" settings.
	void load_from_globals();

	InputMap();
	~InputMap();
};
