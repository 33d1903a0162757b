/*
 * Passes the loop's events to the attached script, if there is one, and handles the script's start
 * and end. init() attaches the stored script, the per-frame calls forward to it, and finish()
 * detaches it, after which they fall back to their scriptless answers.
 */
#include "core/os/main_loop.h"

#include "core/object_type_db.h"
#include "core/os/os.h"

void MainLoop::input_event(const InputEvent &p_event) {
	if (get_script_instance()) {
		get_script_instance()->call("_input_event", Variant(p_event));
	}
}

void MainLoop::input_text(const String &p_text) {
	if (get_script_instance()) {
		get_script_instance()->call("_input_text", p_text);
	}
}

void MainLoop::init() {
	if (init_script.is_valid()) {
		// Success is judged by whether an instance exists afterwards.
		set_script(init_script.get_ref_ptr());
		if (!get_script_instance()) {
			init_failed = true;
			PRINT_ERROR("The main loop's script could not be instanced: " + init_script->get_path());
			if (OS::get_singleton()) {
				OS::get_singleton()->set_exit_code(1);
			}
		}
	}
	// Also reached without an init script, for an object whose script was attached some other way.
	if (get_script_instance()) {
		get_script_instance()->call("_initialize");
	}
}

bool MainLoop::iteration(float p_time) {
	// Tested before the script, so a failed start ends the loop whatever is attached later.
	if (init_failed) {
		return true;
	}
	if (get_script_instance()) {
		return get_script_instance()->call("_iteration", p_time);
	}
	return false;
}

bool MainLoop::idle(float p_time) {
	if (get_script_instance()) {
		return get_script_instance()->call("_idle", p_time);
	}
	return false;
}

void MainLoop::finish() {
	if (get_script_instance()) {
		get_script_instance()->call("_finalize");
		// Detaching frees the script instance.
		set_script(RefPtr());
	}
}

// Only stores the script; it must be called before init() to have an effect.
void MainLoop::set_init_script(const Ref<Script> &p_init_script) {
	init_script = p_init_script;
}

void MainLoop::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("input_event", "ev"), &MainLoop::input_event);
	ObjectTypeDB::bind_method(_MD("input_text", "text"), &MainLoop::input_text);
	ObjectTypeDB::bind_method(_MD("init"), &MainLoop::init);
	ObjectTypeDB::bind_method(_MD("iteration", "delta"), &MainLoop::iteration);
	ObjectTypeDB::bind_method(_MD("idle", "delta"), &MainLoop::idle);
	ObjectTypeDB::bind_method(_MD("finish"), &MainLoop::finish);

	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_ENTER);
	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_EXIT);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_IN);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_OUT);
	BIND_CONSTANT(NOTIFICATION_WM_QUIT_REQUEST);
	BIND_CONSTANT(NOTIFICATION_WM_UNFOCUS_REQUEST);
	BIND_CONSTANT(NOTIFICATION_OS_MEMORY_WARNING);
}

MainLoop::MainLoop() {
}

MainLoop::~MainLoop() {
}
