#pragma once

// Joysticks through the Linux joystick device files, eight slots.
//
// Slot n is engine device n and reads the device file numbered n. Every frame
// `process` probes the empty slots (so a joystick plugged in while the game
// runs shows up within a frame) and drains the open ones. Probing is a failed
// open per path and slot, sixteen system calls a frame with no joystick, so
// the directories of the device files are watched (inotify) and the empty
// slots are probed only in a frame after one of them changed, after a slot
// closed, or in every frame when no directory can be watched. A directory
// that does not exist yet is waited for through its parent. Each read takes
// up to 32 records of 8 bytes,
//
//   offset 0  u32  time in milliseconds (unused)
//   offset 4  s16  value: axis position, or 1 / 0 for a button
//   offset 6  u8   type: 1 button, 2 axis; | 0x80 for the initial-state burst
//   offset 7  u8   axis or button number
//
// in host byte order. A read of 0 bytes (the device is gone) or an error
// other than EAGAIN closes the slot and reports it gone; the next frame probes
// it again. Events go to a `JoystickSink`: the OS object turns them into input
// events with its own event IDs.

#include <cstddef>
#include <cstdint>

#include "core/ustring.h"

struct JoystickRecord {
	uint32_t time;
	int16_t value;
	uint8_t type;
	uint8_t number;
};
static_assert(sizeof(JoystickRecord) == 8, "a joystick device record is 8 bytes");

class JoystickSink {
public:
	virtual void joy_connection_changed(int p_device, bool p_connected, const String &p_name) = 0;
	virtual void joy_button(int p_device, int p_button, bool p_pressed) = 0;
	// p_value: the raw position / 32768, from -1.0 to 0.999969.
	virtual void joy_motion(int p_device, int p_axis, float p_value) = 0;
	virtual ~JoystickSink() {}
};

class JoystickX11 {
public:
	enum {
		JOYSTICKS_MAX = 8,
		AXES_MAX = 8,
		RECORD_SIZE = 8,
		READ_RECORDS = 32,
		NAME_MAX = 255,
	};

	enum RecordType {
		RECORD_BUTTON = 0x01,
		RECORD_AXIS = 0x02,
		RECORD_INIT = 0x80,
	};

private:
	struct Joystick {
		int fd = -1;
		int axes[AXES_MAX] = {};
	};

	Joystick joysticks[JOYSTICKS_MAX];
	JoystickSink *sink = nullptr;
	// printf patterns with one %d for the slot, tried in order.
	const char *paths[2] = { "/dev/input/js%d", "/dev/js%d" };

	// The directory watch: an inotify descriptor (-1 before the first
	// frame, or when watching is impossible) and whether the empty slots
	// must be probed in the next frame.
	int notify_fd = -1;
	bool notify_tried = false;
	bool probe_pending = true;

	void _probe_one(int p_id);
	void _close_one(int p_id);
	void _watch_paths();
	void _stop_watching();
	bool _paths_changed();

public:
	// Decodes whole records from p_data (a trailing part record is ignored)
	// and delivers them for device p_device; returns the records decoded.
	// Stores axis positions of axes 0 to 7 into p_axes when it is not null.
	static int decode(const uint8_t *p_data, size_t p_len, int p_device, JoystickSink *p_sink, int *p_axes);

	// p_id -1: every slot in order.
	void probe_joystick(int p_id);
	void close_joystick(int p_id);
	void process_joysticks();

	int get_fd(int p_id) const;
	int get_axis(int p_id, int p_axis) const;

	// Device path patterns, for a machine (or a test) whose joystick files
	// live elsewhere. The strings must outlive this object.
	void set_device_paths(const char *p_first, const char *p_second);

	explicit JoystickX11(JoystickSink *p_sink) :
			sink(p_sink) {}
	~JoystickX11();
	JoystickX11(const JoystickX11 &) = delete;
	JoystickX11 &operator=(const JoystickX11 &) = delete;
};
