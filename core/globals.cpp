#include "core/globals.h"

#include "core/os/dir_access.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"

Globals *Globals::singleton = nullptr;

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

bool Globals::has(const String &p_name) const {
	StringName name = p_name;
	MutexLock lock(mutex);
	return props.has(name);
}

bool Globals::_set(const StringName &p_name, const Variant &p_value) {
	MutexLock lock(mutex);

	if (p_value.get_type() == Variant::NIL) {
		props.erase(p_name);
	} else {
		Map<StringName, VariantContainer>::Element *E = props.find(p_name);
		if (E) {
			if (!E->get().overridden) {
				E->get().variant = p_value;
			}
		} else {
			props.insert(p_name, VariantContainer(p_value, last_order++));
		}
	}

	if (!disable_platform_override) {
		// "section.PlatformA.PlatformB/key": on a listed platform the value
		// also goes to "section/key", which it then pins.
		String name = p_name;
		int slash = name.find("/");
		int dot = name.find(".");
		if (slash != -1 && dot != -1 && dot < slash) {
			Vector<String> pieces = name.substr(0, slash).split(".");
			String plain = pieces[0] + name.substr(slash, name.length() - slash);
			String os_name = OS::get_singleton() ? OS::get_singleton()->get_name() : String();
			for (int i = 1; i < pieces.size(); i++) {
				if (pieces[i] != os_name) {
					continue;
				}
				StringName plain_name = plain;
				set(plain_name, p_value);
				// A nil write removed the plain key: it stays removed
				// rather than coming back as a pinned empty entry.
				Map<StringName, VariantContainer>::Element *P = props.find(plain_name);
				if (P) {
					P->get().overridden = true;
				}
			}
		}
	}
	return true;
}

bool Globals::_get(const StringName &p_name, Variant &r_ret) const {
	MutexLock lock(mutex);
	const Map<StringName, VariantContainer>::Element *E = props.find(p_name);
	if (!E) {
		return false;
	}
	r_ret = E->get().variant;
	return true;
}

Variant Globals::get_or_define(const StringName &p_name, const Variant &p_default) {
	{
		MutexLock lock(mutex);
		if (!get_script_instance()) {
			const Map<StringName, VariantContainer>::Element *E = props.find(p_name);
			if (E) {
				return E->get().variant;
			}
		} else if (props.has(p_name)) {
			return get(p_name);
		}
	}
	set(p_name, p_default);
	return p_default;
}

Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default) {
	Globals *g = Globals::get_singleton();
	if (!g) {
		return p_default; // tools and tests that run without a store
	}
	return g->get_or_define(p_var, p_default);
}

void Globals::_get_property_list(List<PropertyInfo> *p_list) const {
	MutexLock lock(mutex);

	Set<_VCSort> vclist;
	for (const Map<StringName, VariantContainer>::Element *E = props.front(); E; E = E->next()) {
		const VariantContainer &v = E->get();
		_VCSort vc;
		vc.name = E->key();
		vc.order = v.order;
		vc.type = v.variant.get_type();
		// Bit 16 marks a setting in listings; bit 32 a persisting one.
		if (vc.name.begins_with("input/") || vc.name.begins_with("import/") || vc.name.begins_with("export/") ||
				vc.name.begins_with("/remap") || vc.name.begins_with("/locale") || vc.name.begins_with("/autoload")) {
			vc.flags = PROPERTY_USAGE_STORAGE | 16;
		} else {
			vc.flags = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | 16;
		}
		if (v.persist) {
			vc.flags |= 32;
		}
		vclist.insert(vc);
	}

	for (const Set<_VCSort>::Element *E = vclist.front(); E; E = E->next()) {
		const _VCSort &vc = E->get();
		const Map<StringName, PropertyInfo>::Element *C = custom_prop_info.find(vc.name);
		if (C) {
			PropertyInfo pi = C->get();
			pi.name = vc.name;
			pi.usage = vc.flags;
			p_list->push_back(pi);
		} else {
			p_list->push_back(PropertyInfo(vc.type, vc.name, PROPERTY_HINT_NONE, "", vc.flags));
		}
	}
}

void Globals::set_persisting(const String &p_name, bool p_persist) {
	StringName name = p_name;
	CHECK_COND(!props.has(p_name));
	props[name].persist = p_persist;
}

bool Globals::is_persisting(const String &p_name) const {
	StringName name = p_name;
	CHECK_COND_V(!props.has(p_name), false);
	return props[name].persist;
}

void Globals::set_order(const String &p_name, int p_order) {
	StringName name = p_name;
	CHECK_COND(!props.has(p_name));
	props[name].order = p_order;
}

int Globals::get_order(const String &p_name) const {
	StringName name = p_name;
	CHECK_COND_V(!props.has(p_name), -1);
	return props[name].order;
}

void Globals::clear(const String &p_name) {
	StringName name = p_name;
	CHECK_COND(!props.has(p_name));
	props.erase(name);
}

void Globals::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
	StringName name = p_prop;
	CHECK_COND(!props.has(p_prop));
	custom_prop_info[name] = p_info;
	custom_prop_info[name].name = p_prop;
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

// Whether p_path is p_dir itself or lies below it: "/game2/x" is not under
// "/game".
static bool _is_in_dir(const String &p_path, const String &p_dir) {
	if (!p_path.begins_with(p_dir)) {
		return false;
	}
	if (p_path.length() == p_dir.length() || p_dir.ends_with("/")) {
		return true;
	}
	return p_path[p_dir.length()] == '/';
}

String Globals::localize_path(const String &p_path) const {
	if (resource_path == "") {
		return p_path;
	}

	if (p_path.find(":/") != -1) {
		return p_path.simplify_path();
	}

	String path = p_path.replace("\\", "/").simplify_path();

	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (!dir) {
		return p_path;
	}

	if (dir->change_dir(path) == OK) {
		String cwd = dir->get_current_dir().replace("\\", "/");
		memdelete(dir);

		if (_is_in_dir(cwd, resource_path)) {
			return cwd.replace_first(resource_path, "res:/");
		}
		return p_path;
	}
	memdelete(dir);

	int sep = path.find_last("/");
	if (sep == -1) {
		return "res://" + path;
	}

	String parent = path.substr(0, sep);
	String plocal = localize_path(parent);
	if (plocal == "") {
		return "";
	}
	return plocal + path.substr(sep, path.length() - sep);
}

String Globals::globalize_path(const String &p_path) const {
	if (!p_path.begins_with("res://")) {
		return p_path;
	}
	if (resource_path != "") {
		return p_path.replace("res:/", resource_path);
	}
	return p_path.replace("res://", "");
}

// ---------------------------------------------------------------------------
// Singletons
// ---------------------------------------------------------------------------

void Globals::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
}

void Globals::get_singletons(List<Singleton> *p_singletons) const {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		p_singletons->push_back(E->get());
	}
}

Object *Globals::get_singleton_object(const String &p_name) const {
	for (const List<Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return E->get().ptr;
		}
	}
	return nullptr;
}

bool Globals::has_singleton(const String &p_name) const {
	return get_singleton_object(p_name) != nullptr;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

void Globals::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("has", "name"), &Globals::has);
	ObjectTypeDB::bind_method(_MD("set_order", "name", "pos"), &Globals::set_order);
	ObjectTypeDB::bind_method(_MD("get_order", "name"), &Globals::get_order);
	ObjectTypeDB::bind_method(_MD("set_persisting", "name", "enable"), &Globals::set_persisting);
	ObjectTypeDB::bind_method(_MD("is_persisting", "name"), &Globals::is_persisting);
	ObjectTypeDB::bind_method(_MD("clear", "name"), &Globals::clear);
	ObjectTypeDB::bind_method(_MD("localize_path", "path"), &Globals::localize_path);
	ObjectTypeDB::bind_method(_MD("globalize_path", "path"), &Globals::globalize_path);
	ObjectTypeDB::bind_method(_MD("has_singleton"), &Globals::has_singleton);
	ObjectTypeDB::bind_method(_MD("get_singleton"), &Globals::get_singleton_object);
}

static InputEvent _key_event(uint32_t p_scancode, bool p_shift = false) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_scancode;
	ev.key.mod.shift = p_shift;
	return ev;
}

static InputEvent _joy_button_event(int p_button) {
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_BUTTON;
	ev.joy_button.button_index = p_button;
	return ev;
}

Globals::Globals() {
	singleton = this;
	mutex = Mutex::create(true);

	set("application/name", "");
	set("application/main_scene", "");
	set("application/disable_stdout", false);
	set("application/use_shared_user_dir", true);

	// Joystick buttons: 0 accept, 1 cancel, 3 select; 12 to 15 the d-pad
	// up, down, left, right.
	struct DefaultAction {
		const char *name;
		InputEvent events[4];
		int count;
	};
	const DefaultAction actions[] = {
		{ "input/ui_accept", { _key_event(KEY_RETURN), _key_event(KEY_ENTER), _key_event(KEY_SPACE), _joy_button_event(0) }, 4 },
		{ "input/ui_select", { _key_event(KEY_SPACE), _joy_button_event(3) }, 2 },
		{ "input/ui_cancel", { _key_event(KEY_ESCAPE), _joy_button_event(1) }, 2 },
		{ "input/ui_focus_next", { _key_event(KEY_TAB) }, 1 },
		{ "input/ui_focus_prev", { _key_event(KEY_TAB, true) }, 1 },
		{ "input/ui_left", { _key_event(KEY_LEFT), _joy_button_event(14) }, 2 },
		{ "input/ui_right", { _key_event(KEY_RIGHT), _joy_button_event(15) }, 2 },
		{ "input/ui_up", { _key_event(KEY_UP), _joy_button_event(12) }, 2 },
		{ "input/ui_down", { _key_event(KEY_DOWN), _joy_button_event(13) }, 2 },
		{ "input/ui_page_up", { _key_event(KEY_PAGEUP) }, 1 },
		{ "input/ui_page_down", { _key_event(KEY_PAGEDOWN) }, 1 },
	};
	for (const DefaultAction &a : actions) {
		Array va;
		for (int i = 0; i < a.count; i++) {
			va.push_back(a.events[i]);
		}
		set(a.name, va);
	}

	// Editor hints of settings whose values come from _GLOBAL_DEF elsewhere.
	const char *thread_models = "Single-Unsafe,Single-Safe,Multi-Threaded";
	custom_prop_info["application/main_scene"] = PropertyInfo(Variant::STRING, "application/main_scene", PROPERTY_HINT_FILE, "scn,res,xscn,xml");
	custom_prop_info["display/orientation"] = PropertyInfo(Variant::STRING, "display/orientation", PROPERTY_HINT_ENUM,
			"landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
	custom_prop_info["render/mipmap_policy"] = PropertyInfo(Variant::INT, "render/mipmap_policy", PROPERTY_HINT_ENUM, "Allow,Allow For Po2,Disallow");
	custom_prop_info["render/thread_model"] = PropertyInfo(Variant::INT, "render/thread_model", PROPERTY_HINT_ENUM, thread_models);
	custom_prop_info["physics_2d/thread_model"] = PropertyInfo(Variant::INT, "physics_2d/thread_model", PROPERTY_HINT_ENUM, thread_models);
}

Globals::~Globals() {
	if (singleton == this) {
		singleton = nullptr;
	}
	if (mutex) {
		memdelete(mutex);
	}
}
