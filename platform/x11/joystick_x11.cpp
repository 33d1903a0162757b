#include "platform/x11/joystick_x11.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/error_macros.h"

static_assert(sizeof(js_event) == JoystickX11::RECORD_SIZE, "the device's record is the one decoded here");

int JoystickX11::decode(const uint8_t *p_data, size_t p_len, int p_device, JoystickSink *p_sink, int *p_axes) {
	size_t count = p_len / RECORD_SIZE;
	for (size_t i = 0; i < count; i++) {
		JoystickRecord rec;
		memcpy(&rec, p_data + i * RECORD_SIZE, RECORD_SIZE);
		if (rec.type & RECORD_INIT)
			continue; // the state at opening is not reported
		if (rec.type == RECORD_BUTTON) {
			if (p_sink)
				p_sink->joy_button(p_device, rec.number, rec.value != 0);
		} else if (rec.type == RECORD_AXIS) {
			if (p_axes && rec.number < AXES_MAX)
				p_axes[rec.number] = rec.value;
			if (p_sink)
				p_sink->joy_motion(p_device, rec.number, (float)rec.value / 32768.0f);
		}
	}
	return (int)count;
}

void JoystickX11::_close_one(int p_id) {
	Joystick &joy = joysticks[p_id];
	if (joy.fd != -1) {
		close(joy.fd);
		joy.fd = -1;
	}
	if (sink)
		sink->joy_connection_changed(p_id, false, "");
}

void JoystickX11::_probe_one(int p_id) {
	Joystick &joy = joysticks[p_id];
	if (joy.fd != -1)
		_close_one(p_id);

	int fd = -1;
	for (const char *pattern : paths) {
		if (!pattern)
			continue;
		char path[64];
		snprintf(path, sizeof(path), pattern, p_id);
		fd = open(path, O_RDONLY | O_NONBLOCK);
		if (fd != -1)
			break;
	}
	if (fd == -1)
		return;

	joy.fd = fd;
	for (int &a : joy.axes)
		a = 0;

	char name[NAME_MAX + 1];
	memset(name, 0, sizeof(name));
	String text;
	if (ioctl(fd, JSIOCGNAME(NAME_MAX), name) < 0)
		text = "error";
	else
		text = String::utf8(name);
	if (sink)
		sink->joy_connection_changed(p_id, true, text);
}

void JoystickX11::probe_joystick(int p_id) {
	if (p_id == -1) {
		for (int i = 0; i < JOYSTICKS_MAX; i++)
			_probe_one(i);
		return;
	}
	CHECK_INDEX(p_id, JOYSTICKS_MAX);
	_probe_one(p_id);
}

void JoystickX11::close_joystick(int p_id) {
	if (p_id == -1) {
		for (int i = 0; i < JOYSTICKS_MAX; i++)
			_close_one(i);
		return;
	}
	CHECK_INDEX(p_id, JOYSTICKS_MAX);
	_close_one(p_id);
}

void JoystickX11::process_joysticks() {
	uint8_t buffer[READ_RECORDS * RECORD_SIZE];
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (joysticks[i].fd == -1) {
			_probe_one(i);
			if (joysticks[i].fd == -1)
				continue;
		}

		ssize_t got;
		while ((got = read(joysticks[i].fd, buffer, sizeof(buffer))) > 0)
			decode(buffer, (size_t)got, i, sink, joysticks[i].axes);

		if (got == 0 || (got < 0 && errno != EAGAIN))
			_close_one(i);
	}
}

int JoystickX11::get_fd(int p_id) const {
	CHECK_INDEX_V(p_id, JOYSTICKS_MAX, -1);
	return joysticks[p_id].fd;
}

int JoystickX11::get_axis(int p_id, int p_axis) const {
	CHECK_INDEX_V(p_id, JOYSTICKS_MAX, 0);
	CHECK_INDEX_V(p_axis, AXES_MAX, 0);
	return joysticks[p_id].axes[p_axis];
}

void JoystickX11::set_device_paths(const char *p_first, const char *p_second) {
	paths[0] = p_first;
	paths[1] = p_second;
}
