// ColorPicker under setter and edit streams: colours with NaN, infinite,
// huge and negative components, every mode number (out-of-range ones
// included), the alpha switch, row values written to the sliders and spin
// boxes (NaN, infinities and values past their maximum), and colour codes
// of random text typed into the code entry.
//
// Oracle: every row's value is finite and lies within 0 and its maximum;
// after an edit of a row or of the code that changed the colour, the colour
// is finite and in the mode's range (0 to 1 a component in RGB and HSV, 0
// to 255 in RAW); the mode stays one of the three. A colour set from outside
// is kept as it is until a row or the code is edited. Nothing may
// crash, hang or read freed memory (the sanitizers watch).
//
// Input: one operation per byte ([op u8]) followed by its operand bytes.

#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/slider.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void picker_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "ColorPicker: %s\n", p_what);
		abort();
	}
}

// A component from one byte: 0 to 1 in 1/64 steps, 0 to 255, or a value no
// colour should hold.
float picker_value(FuzzReader &r) {
	const uint8_t b = r.u8();
	switch (b % 12) {
		case 0:
			return NAN;
		case 1:
			return INFINITY;
		case 2:
			return -INFINITY;
		case 3:
			return 1e30f;
		case 4:
			return -1e30f;
		case 5:
			return -float(b);
		case 6:
			return r.f32();
		case 7:
		case 8:
			return float(b);
		default:
			return float(b) / 64;
	}
}

void picker_check_rows(ColorPicker *p_cp) {
	for (int i = 0; i < 4; i++) {
		HSlider *s = p_cp->get_slider(i);
		if (!s) {
			continue;
		}
		const double v = s->get_val(), hi = s->get_max();
		picker_check(std::isfinite(v) && std::isfinite(hi), "a row holds a value that is not finite");
		picker_check(v >= 0 && v <= hi, "a row's value lies outside 0 and its maximum");
	}
}

void picker_check_color(ColorPicker *p_cp) {
	const Color c = p_cp->get_color();
	const float top = p_cp->get_mode() == ColorPicker::MODE_RAW ? 255 : 1;
	const float comp[4] = { c.r, c.g, c.b, c.a };
	for (int i = 0; i < 4; i++) {
		picker_check(std::isfinite(comp[i]), "an edited colour is not finite");
		picker_check(comp[i] >= -1e-5f && comp[i] <= top + 1e-3f, "an edited colour lies outside its mode's range");
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_gui_tree_setup();
	FuzzReader r(p_data, p_size);
	// In a tree: a range announces its changes only there.
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_rect(Rect2(0, 0, 320, 240));
	ColorPicker *cp = memnew(ColorPicker);
	tree->get_root()->add_child(cp);
	int ops = 0;
	while (r.remaining() > 0 && ops++ < 128) {
		const uint8_t op = r.u8();
		const Color before = cp->get_color();
		bool edited = false;
		switch (op % 6) {
			case 0: {
				const float cr = picker_value(r), cg = picker_value(r), cb = picker_value(r);
				cp->set_color(Color(cr, cg, cb, picker_value(r)));
			} break;
			case 1:
				cp->call("set_mode", int(int8_t(r.u8())));
				break;
			case 2:
				cp->set_edit_alpha(r.u8() & 1);
				break;
			case 3: {
				// A row edited through its slider (its spin box shares the range).
				HSlider *s = cp->get_slider(r.u8() % 4);
				const float v = picker_value(r);
				if (s) {
					s->set_val((op & 16) ? v * 100 : v);
					edited = true;
				}
			} break;
			case 4: {
				// A code typed into the entry and entered: hex digits, a "#",
				// or any character.
				const int n = r.u8() % 12;
				String code;
				for (int i = 0; i < n; i++) {
					const uint8_t b = r.u8();
					static const char hex[] = "0123456789abcdefABCDEF#";
					code += (b & 128) ? CharType(b == 128 ? 0x1F600 : (b & 127) + 1) : CharType(hex[b % 23]);
				}
				if (LineEdit *e = cp->get_html_edit()) {
					e->set_text(code);
					e->emit_signal("text_entered", code);
					edited = true;
				}
			} break;
			default:
				MessageQueue::get_singleton()->flush();
				tree->idle(1 / 60.0f);
				break;
		}
		picker_check(cp->get_mode() >= 0 && cp->get_mode() <= 2, "the mode left the three");
		picker_check_rows(cp);
		// An edit that changed nothing (a row set to the value it held)
		// leaves a colour set from outside as it was.
		const Color after = cp->get_color();
		if (edited && memcmp(&before, &after, sizeof(Color)) != 0) {
			picker_check_color(cp);
		}
	}
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
