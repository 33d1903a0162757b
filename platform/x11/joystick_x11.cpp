#include "platform/x11/joystick_x11.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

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
	probe_pending = true; // the next frame probes the slot again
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

// What makes a device file appear or become readable: made, moved in, its
// mode or owner set (the device manager grants access after making it).
static const uint32_t JOYSTICK_WATCH_MASK = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The directory a path lies in ("." for a bare name, "/" for a name at the root).
static std::string _parent_dir(const std::string &p_path) {
	const size_t slash = p_path.rfind('/');
	return slash == std::string::npos ? std::string(".") : p_path.substr(0, slash ? slash : 1);
}

// Adds a watch on the directory of every path pattern, or on the parent of a
// directory that does not exist yet; adding a watch twice keeps one. Gives
// up (probing every frame) when not a single directory could be watched.
void JoystickX11::_watch_paths() {
	if (notify_fd == -1) {
		if (notify_tried)
			return;
		notify_tried = true;
		notify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (notify_fd == -1)
			return;
	}
	bool any = false;
	for (const char *pattern : paths) {
		if (!pattern)
			continue;
		const std::string dir = _parent_dir(pattern);
		if (inotify_add_watch(notify_fd, dir.c_str(), JOYSTICK_WATCH_MASK) != -1) {
			any = true;
			continue;
		}
		const std::string parent = _parent_dir(dir);
		if (parent != dir && inotify_add_watch(notify_fd, parent.c_str(), JOYSTICK_WATCH_MASK) != -1)
			any = true;
	}
	if (!any)
		_stop_watching();
}

void JoystickX11::_stop_watching() {
	if (notify_fd != -1) {
		close(notify_fd);
		notify_fd = -1;
	}
}

// Drains the watch: true when a watched directory changed (or nothing can be
// watched), so that the empty slots are probed again.
bool JoystickX11::_paths_changed() {
	if (notify_fd == -1)
		return true;
	alignas(struct inotify_event) char buffer[4096];
	bool changed = false;
	ssize_t got;
	while ((got = read(notify_fd, buffer, sizeof(buffer))) > 0)
		changed = true;
	if (got < 0 && errno != EAGAIN && errno != EINTR) {
		_stop_watching(); // probe every frame from now on
		return true;
	}
	if (changed)
		_watch_paths(); // a directory made or replaced is watched itself
	return changed;
}

void JoystickX11::process_joysticks() {
	// The watch is made before the first probe: a device made between the
	// two is seen by one or the other.
	if (!notify_tried)
		_watch_paths();
	if (_paths_changed())
		probe_pending = true;
	const bool probe = probe_pending;
	probe_pending = false;

	uint8_t buffer[READ_RECORDS * RECORD_SIZE];
	for (int i = 0; i < JOYSTICKS_MAX; i++) {
		if (joysticks[i].fd == -1) {
			if (!probe)
				continue;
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
	// The new directories are watched from the next frame on.
	_stop_watching();
	notify_tried = false;
	probe_pending = true;
}

JoystickX11::~JoystickX11() {
	_stop_watching();
}
