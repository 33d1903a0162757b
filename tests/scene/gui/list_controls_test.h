#pragma once

// The fixture of the list-like controls (tab bars and containers, popup
// menus, trees, item lists): a running GUI tree with the default theme, a
// signal log, and key events sent through the window dispatch.

#include "drivers/png/image_loader_png.h"
#include "scene/resources/default_theme/default_theme.h"
#include "tests/scene/gui/gui_test.h"
#include "tests/scene/gui/list_signal_log.h"
#include "tests/support/core_test_support.h"

class ListControlsTest : public GuiTest {
protected:
	ImageLoaderPNG png; // the default theme's images are PNG
	ListSignalLog *signals = nullptr;

	void SetUp() override {
		GuiTest::SetUp();
		make_default_theme();
		signals = memnew(ListSignalLog);
	}
	void TearDown() override {
		memdelete(signals);
		// The theme's textures go while the visual server is there.
		clear_default_theme();
		GuiTest::TearDown();
	}
	// A key press (and, with p_release, its release) through the tree.
	void key(uint32_t p_scancode, uint32_t p_unicode = 0, bool p_shift = false, bool p_control = false) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.pressed = true;
		ev.key.scancode = p_scancode;
		ev.key.unicode = p_unicode;
		ev.key.mod.shift = p_shift;
		ev.key.mod.control = p_control;
		tree->input_event(ev);
		ev.key.pressed = false;
		tree->input_event(ev);
	}
	void click(int x, int y, int p_button = BUTTON_LEFT) {
		button(x, y, true, p_button);
		button(x, y, false, p_button);
	}
	int text_width(const Control *p_control, const String &p_text) {
		return control_float_to_int(p_control->get_font("font")->get_string_size(p_text).width);
	}
};
