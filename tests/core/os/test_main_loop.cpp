// MainLoop forwards to its script, and the Input interface's own parts
// (singleton, mouse mode, bindings).

#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "tests/support/object_test_support.h"
#include "tests/support/test_script_language.h"

namespace {

// A script recording which of the main-loop callbacks ran, in order, and
// answering "_iteration" with a value the test chooses.
struct LoopScript {
	// This reference is one of those counted by the tests below.
	Ref<TestScript> script = memnew(TestScript);
	std::vector<std::string> calls;
	// Starts as nil, which the loop takes as "do not quit".
	Variant iteration_result;

	// The callbacks capture this, so the object must stay at its address and outlive any call into
	// the script.
	LoopScript() {
		for (const char *name : { "_initialize", "_idle", "_finalize", "_input_event", "_input_text" }) {
			std::string n = name;
			script->add_method(name, [this, n](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
				calls.push_back(n);
				return Variant();
			});
		}
		script->add_method("_iteration", [this](TestScriptInstance *, const Variant **p_args, int p_argcount, Variant::CallError &) {
			// std::to_string writes six decimals, so a step of 0.25 is recorded as
			// "_iteration:0.250000".
			calls.push_back("_iteration:" + std::to_string((double)(*p_args[0])));
			return iteration_result;
		});
	}
};

class MainLoopTest : public ObjectTest {};

} // namespace

TEST_F(MainLoopTest, WithoutScriptDoesNothingAndNeverQuits) {
	MainLoop *ml = memnew(MainLoop);
	ml->init();
	// A true result asks the loop to quit; with no script the answer stays false.
	EXPECT_FALSE(ml->iteration(0.5f));
	EXPECT_FALSE(ml->idle(0.5f));
	ml->input_event(InputEvent());
	ml->finish();
	EXPECT_EQ(ml->get_script_instance(), nullptr);
	memdelete(ml);
}

TEST_F(MainLoopTest, InitScriptRunsTheWholeLoop) {
	LoopScript ls;
	MainLoop *ml = memnew(MainLoop);
	ml->set_init_script(ls.script);
	ml->set_init_script(ls.script); // same script: still one reference
	// One reference is held by ls and one by the loop. Setting the same script twice must not add
	// a third, or the count at the end would not fall back to 1.
	EXPECT_EQ(ls.script->reference_get_count(), 2);
	// Setting the script only stores it; the instance is made by init, which then runs
	// "_initialize".
	EXPECT_EQ(ml->get_script_instance(), nullptr);

	ml->init();
	ASSERT_NE(ml->get_script_instance(), nullptr);
	EXPECT_FALSE(ml->iteration(0.25f)); // nil result
	// The script's result is read as a truth value: 3 quits, while nil and 0 go on.
	ls.iteration_result = 3;
	EXPECT_TRUE(ml->iteration(0.5f));
	ls.iteration_result = 0;
	EXPECT_FALSE(ml->iteration(0.5f));
	EXPECT_FALSE(ml->idle(0.1f));
	ml->input_event(InputEvent());
	ml->input_text("x");
	// finish runs "_finalize" and lets go of the instance, so the second call finds no script to
	// run and adds nothing to the recorded calls.
	ml->finish();
	EXPECT_EQ(ml->get_script_instance(), nullptr);
	ml->finish(); // nothing left to finalise

	std::vector<std::string> expected = { "_initialize", "_iteration:0.250000", "_iteration:0.500000",
		"_iteration:0.500000", "_idle", "_input_event", "_input_text", "_finalize" };
	EXPECT_EQ(ls.calls, expected);
	memdelete(ml);
	EXPECT_EQ(ls.script->reference_get_count(), 1);
}

TEST_F(MainLoopTest, ScriptBindingsReachOverrides) {
	// QuitLoop binds no methods of its own. Calling "iteration" by name goes through the binding
	// of MainLoop, and virtual dispatch then lands in this override.
	struct QuitLoop : public MainLoop {
		int iterations = 0;
		bool iteration(float p_time) override {
			iterations++;
			return true;
		}
	};
	QuitLoop *ml = memnew(QuitLoop);
	Variant::CallError ce;
	Variant delta = 0.5;
	const Variant *args[] = { &delta };
	EXPECT_TRUE((bool)ml->call("iteration", args, 1, ce));
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ml->iterations, 1);
	bool ok = false;
	// ok tells a constant that was found from a failed lookup.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("MainLoop", "NOTIFICATION_WM_QUIT_REQUEST", &ok), 7);
	EXPECT_TRUE(ok);
	memdelete(ml);
}

namespace {

// Fills in the Input interface with fixed answers, so that a test can create one and exercise the
// parts Input implements itself. Only the hotspot is recorded.
class ProbeInput : public Input {
	OV_CLASS(ProbeInput, Input);

public:
	// Starts at a value the default argument cannot produce, so a hotspot of (0, 0) proves that
	// the call arrived.
	Vector2 last_hotspot = Vector2(-1, -1);
	bool is_key_pressed(int) override { return false; }
	bool is_mouse_button_pressed(int) override { return false; }
	bool is_joy_button_pressed(int, int) override { return false; }
	bool is_action_pressed(const StringName &) override { return false; }
	float get_joy_axis(int, int) override { return 0; }
	String get_joy_name(int) override { return String(); }
	void joy_connection_changed(int, bool, String) override {}
	Point2 get_mouse_pos() const override { return Point2(); }
	Point2 get_mouse_speed() const override { return Point2(); }
	int get_mouse_button_mask() const override { return 0; }
	void warp_mouse_pos(const Vector2 &) override {}
	Vector3 get_accelerometer() override { return Vector3(); }
	void action_press(const StringName &) override {}
	void action_release(const StringName &) override {}
	// The touchscreen hint of the OS is true while this object is the Input singleton, and false
	// again once it is deleted.
	bool is_emulating_touchscreen() const override { return true; }
	void set_custom_mouse_cursor(const Ref<Resource> &, const Vector2 &p_hotspot) override { last_hotspot = p_hotspot; }
	void set_mouse_in_window(bool) override {}
};

} // namespace

TEST_F(MainLoopTest, InputSingletonMouseModeAndDefaults) {
	ProbeInput *input = memnew(ProbeInput);
	// Constructing an Input installs it as the singleton, and deleting it clears the singleton
	// again.
	EXPECT_EQ(Input::get_singleton(), input);
	EXPECT_TRUE(OS::get_singleton()->has_touchscreen_ui_hint());

	{
		ErrorCapture ec;
		// Any integer a script passes reaches the method, whose own check
		// refuses a mode that names nothing.
		input->set_mouse_mode((Input::MouseMode)3);
		Variant::CallError mode_ce;
		Variant minus_one = -1;
		const Variant *mode_args[] = { &minus_one };
		input->call("set_mouse_mode", mode_args, 1, mode_ce);
		ASSERT_EQ(ec.count(), 2u);
		EXPECT_EQ(ec.texts()[0], "Index p_mode out of size (3).");
		EXPECT_EQ(ec.get()[0].function, "set_mouse_mode");
		EXPECT_EQ(ec.texts()[1], "Index p_mode out of size (3).");
		// The call itself succeeded: the argument was converted and the method ran. Refusing the
		// value is the method's own affair and shows only in the reported error.
		EXPECT_EQ(mode_ce.error, Variant::CallError::CALL_OK);
	}

	// A script call with only the texture uses the (0, 0) hotspot.
	Variant::CallError ce;
	// Nil stands for an empty texture reference.
	Variant nil;
	const Variant *args[] = { &nil };
	input->call("set_custom_mouse_cursor", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(input->last_hotspot, Vector2(0, 0));
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Input", "MOUSE_MODE_CAPTURED"), 2);
	EXPECT_TRUE(ObjectTypeDB::has_signal("Input", "joy_connection_changed"));
	memdelete(input);
	EXPECT_EQ(Input::get_singleton(), nullptr);
	EXPECT_FALSE(OS::get_singleton()->has_touchscreen_ui_hint());
}
