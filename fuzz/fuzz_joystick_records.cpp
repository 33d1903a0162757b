// The joystick device reader on arbitrary bytes: whole 8-byte records are
// decoded, a trailing part record is ignored, every motion value lies in
// [-1, 1), only axes 0 to 7 are stored, and the initial-state records (type
// bit 0x80) produce nothing.

#include "platform/x11/joystick_x11.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void fail(const char *p_what) {
	fprintf(stderr, "joystick_records: %s\n", p_what);
	abort();
}

namespace {

class CheckingSink : public JoystickSink {
public:
	size_t events = 0;
	void joy_connection_changed(int, bool, const String &) override { fail("connection change from records"); }
	void joy_button(int p_device, int p_button, bool) override {
		if (p_device != 5 || p_button < 0 || p_button > 255)
			fail("button out of range");
		events++;
	}
	void joy_motion(int p_device, int p_axis, float p_value) override {
		if (p_device != 5 || p_axis < 0 || p_axis > 255)
			fail("axis out of range");
		if (!(p_value >= -1.0f && p_value < 1.0f))
			fail("motion value out of range");
		events++;
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	CheckingSink sink;
	int axes[JoystickX11::AXES_MAX + 1];
	for (int &a : axes)
		a = 0x7ABCDEF;
	int n = JoystickX11::decode(p_data, p_size, 5, &sink, axes);
	if ((size_t)n != p_size / 8)
		fail("record count");
	if (axes[JoystickX11::AXES_MAX] != 0x7ABCDEF)
		fail("axis stored past the slot's axes");

	size_t expected = 0;
	for (size_t i = 0; i + 8 <= p_size; i += 8) {
		uint8_t type = p_data[i + 6];
		if (type == 1 || type == 2)
			expected++;
	}
	if (sink.events != expected)
		fail("event count");
	return 0;
}
