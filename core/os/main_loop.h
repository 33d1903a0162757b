#ifndef ORVANE_CORE_OS_MAIN_LOOP_H
#define ORVANE_CORE_OS_MAIN_LOOP_H

// MainLoop: what the OS drives once the engine is set up. It hears when the
// loop starts (init), once per fixed physics step (iteration), once per idle
// frame (idle), every input event, the window-manager notifications and when
// the loop ends (finish).
//
// Usable without a subclass: each default forwards to the object's script
// ("_initialize", "_iteration", "_idle", "_input_event", "_input_text",
// "_finalize"), so a script can be the whole game loop. Without a script the
// defaults do nothing and `iteration` answers false, so the frames never end
// by themselves. An init script that cannot be instanced is reported, sets
// the exit code to 1 and ends the program at the first iteration.

#include "core/os/input_event.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/script_language.h"

class MainLoop : public Object {
	OV_CLASS(MainLoop, Object);

	// Attached as the object's script by init(); empty after construction.
	Ref<Script> init_script;
	// The init script gave no instance (its _init failed): nothing of the
	// game would ever run, so the first iteration ends the program.
	bool init_failed = false;

protected:
	static void _bind_methods();
	// For a derived loop that ignores the script's answer to iteration().
	bool init_has_failed() const { return init_failed; }

public:
	enum {
		NOTIFICATION_WM_MOUSE_ENTER = 3,
		NOTIFICATION_WM_MOUSE_EXIT = 4,
		NOTIFICATION_WM_FOCUS_IN = 5,
		NOTIFICATION_WM_FOCUS_OUT = 6,
		NOTIFICATION_WM_QUIT_REQUEST = 7,
		NOTIFICATION_WM_UNFOCUS_REQUEST = 8,
		NOTIFICATION_OS_MEMORY_WARNING = 9,
	};

	virtual void input_event(const InputEvent &p_event);
	virtual void input_text(const String &p_text);

	virtual void init();
	// True asks the program to end. p_time in seconds.
	virtual bool iteration(float p_time);
	// The frame loop does not consult the result.
	virtual bool idle(float p_time);
	virtual void finish();

	void set_init_script(const Ref<Script> &p_init_script);

	MainLoop();
	virtual ~MainLoop();
};

#endif // ORVANE_CORE_OS_MAIN_LOOP_H
