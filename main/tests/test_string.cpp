#include "main/tests/test_string.h"

#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/ustring.h"

namespace TestString {

namespace {

// Counts fixed steps and idle frames; asks to quit after TEST_FRAMES steps.
class StringTestLoop : public MainLoop {
	OV_CLASS(StringTestLoop, MainLoop);

	int steps = 0;
	int idles = 0;

public:
	void init() override {
		OS *os = OS::get_singleton();
		// The tick origin is set at core start-up, right after the process
		// began: this is the start-up time.
		os->print("test string: first frame after %i ms\n", (int)os->get_ticks_msec());
		Size2 size = os->get_window_size();
		Point2 pos = os->get_window_position();
		os->print("test string: window %ix%i at %i,%i%s\n", (int)size.width, (int)size.height, (int)pos.x, (int)pos.y,
				os->is_window_fullscreen() ? " fullscreen" : "");
	}
	bool iteration(float p_time) override {
		if (steps == 0) {
			OS::get_singleton()->print("test string: fixed step %.6f s\n", p_time);
		}
		return ++steps >= TEST_FRAMES;
	}
	// Keys and mouse buttons as they arrive, with the input state's view:
	// the event has already updated it when the main loop hears of it.
	void input_event(const InputEvent &p_event) override {
		Input *input = Input::get_singleton();
		if (p_event.type == InputEvent::KEY && !p_event.key.echo) {
			OS::get_singleton()->print("test string: key %u %s, held %i\n", p_event.key.scancode,
					p_event.key.pressed ? "pressed" : "released", input ? (int)input->is_key_pressed(p_event.key.scancode) : -1);
		} else if (p_event.type == InputEvent::MOUSE_BUTTON) {
			const InputEventMouseButton &mb = p_event.mouse_button;
			OS::get_singleton()->print("test string: button %i %s at %i,%i, held %i\n", mb.button_index,
					mb.pressed ? "pressed" : "released", mb.x, mb.y, input ? (int)input->is_mouse_button_pressed(mb.button_index) : -1);
		}
	}
	bool idle(float p_time) override {
		idles++;
		return false;
	}
	void finish() override { OS::get_singleton()->print("test string: %i fixed steps, %i frames\n", steps, idles); }
};

struct Check {
	const char *name;
	String got;
	const char *expected;
};

} // namespace

MainLoop *test() {
	OS *os = OS::get_singleton();
	const Check checks[] = {
		{ "concatenate", String("Hello") + " " + String("World"), "Hello World" },
		{ "replace", String("a-b-c").replace("-", "+"), "a+b+c" },
		{ "substr", String("orvane engine").substr(7, 6), "engine" },
		{ "to_upper", String("MiXeD").to_upper(), "MIXED" },
		{ "strip_edges", String("  \tpad ded\n ").strip_edges(), "pad ded" },
		{ "number", String::num(3.25), "3.25" },
		{ "itos", itos(-1234), "-1234" },
		{ "get_slice", String("a,b,c,d").get_slice(",", 2), "c" },
		{ "utf8 round trip", String::utf8(String::utf8("gr\xc3\xbc\xc3\x9f").utf8().get_data()), "gr\xc3\xbc\xc3\x9f" },
		{ "path", String("res://dir/file.png").get_file(), "file.png" },
	};
	int failures = 0;
	for (const Check &c : checks) {
		bool ok = c.got == String::utf8(c.expected);
		failures += ok ? 0 : 1;
		os->print("test string: %s: %s\n", c.name, ok ? "OK" : "FAIL");
	}
	if (failures) {
		os->set_exit_code(1);
	}
	return memnew(StringTestLoop);
}

} // namespace TestString
