// The joystick reader against FIFOs standing in for device files: the test
// writes 8-byte device records into them and checks what reaches the sink.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/joystick_x11.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

struct Seen {
	enum Kind {
		CONNECTED,
		DISCONNECTED,
		BUTTON,
		MOTION
	} kind;
	int device;
	int index;
	bool pressed;
	float value;
	std::string name;

	bool operator==(const Seen &o) const {
		return kind == o.kind && device == o.device && index == o.index && pressed == o.pressed && value == o.value && name == o.name;
	}
};

std::ostream &operator<<(std::ostream &os, const Seen &s) {
	return os << "{" << s.kind << " dev " << s.device << " idx " << s.index << " pressed " << s.pressed << " value " << s.value << " '" << s.name << "'}";
}

class RecordingSink : public JoystickSink {
public:
	std::vector<Seen> seen;
	void joy_connection_changed(int p_device, bool p_connected, const String &p_name) override {
		seen.push_back({ p_connected ? Seen::CONNECTED : Seen::DISCONNECTED, p_device, 0, false, 0.0f, u8(p_name) });
	}
	void joy_button(int p_device, int p_button, bool p_pressed) override {
		seen.push_back({ Seen::BUTTON, p_device, p_button, p_pressed, 0.0f, "" });
	}
	void joy_motion(int p_device, int p_axis, float p_value) override {
		seen.push_back({ Seen::MOTION, p_device, p_axis, false, p_value, "" });
	}
};

std::vector<uint8_t> record(int16_t p_value, uint8_t p_type, uint8_t p_number) {
	JoystickRecord r{ 1234, p_value, p_type, p_number };
	std::vector<uint8_t> out(8);
	memcpy(out.data(), &r, 8);
	return out;
}

class JoystickFifoTest : public ::testing::Test {
protected:
	std::string dir;
	std::string pattern;
	std::string missing;
	RecordingSink sink;
	JoystickX11 joy{ &sink };

	void SetUp() override {
		char tmpl[] = "/tmp/orvane_js_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
		pattern = dir + "/js%d";
		missing = dir + "/none%d";
		joy.set_device_paths(missing.c_str(), pattern.c_str());
	}

	void TearDown() override {
		for (int i = 0; i < 8; i++)
			unlink((dir + "/js" + std::to_string(i)).c_str());
		rmdir(dir.c_str());
	}

	// Makes the device file of slot p_id; returns a descriptor to write
	// records into (open read-write so the reader never sees end of file).
	int plug(int p_id) {
		std::string path = dir + "/js" + std::to_string(p_id);
		EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
		int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
		EXPECT_NE(fd, -1);
		return fd;
	}

	void send(int p_fd, const std::vector<std::vector<uint8_t>> &p_records) {
		std::vector<uint8_t> bytes;
		for (const auto &r : p_records)
			bytes.insert(bytes.end(), r.begin(), r.end());
		ASSERT_EQ(write(p_fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
	}
};

TEST_F(JoystickFifoTest, NoDevicesReportNothing) {
	joy.probe_joystick(-1);
	joy.process_joysticks();
	EXPECT_TRUE(sink.seen.empty());
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(joy.get_fd(i), -1);
}

TEST_F(JoystickFifoTest, HotPlugEventsAndUnplug) {
	joy.probe_joystick(-1);
	int w = plug(3);

	// The device appears within one frame; a FIFO has no name, so "error".
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 1u);
	EXPECT_EQ(sink.seen[0], (Seen{ Seen::CONNECTED, 3, 0, false, 0.0f, "error" }));
	sink.seen.clear();

	send(w, {
					record(1, 0x81, 0), // initial state: not reported
					record(5000, 0x82, 1),
					record(1, 1, 2),
					record(0, 1, 2),
					record(-32768, 2, 0),
					record(0, 2, 1),
					record(32767, 2, 7),
					record(100, 2, 8), // beyond the stored axes: still an event
					record(9, 3, 0), // unknown type: skipped
			});
	joy.process_joysticks();
	std::vector<Seen> want = {
		{ Seen::BUTTON, 3, 2, true, 0.0f, "" },
		{ Seen::BUTTON, 3, 2, false, 0.0f, "" },
		{ Seen::MOTION, 3, 0, false, -1.0f, "" },
		{ Seen::MOTION, 3, 1, false, 0.0f, "" },
		{ Seen::MOTION, 3, 7, false, 32767.0f / 32768.0f, "" },
		{ Seen::MOTION, 3, 8, false, 100.0f / 32768.0f, "" },
	};
	EXPECT_EQ(sink.seen, want);
	EXPECT_EQ(joy.get_axis(3, 0), -32768);
	EXPECT_EQ(joy.get_axis(3, 1), 0); // the initial 5000 was skipped
	EXPECT_EQ(joy.get_axis(3, 7), 32767);
	sink.seen.clear();

	// Unplugging: the reader sees end of file and reports device 3 gone.
	close(w);
	unlink((dir + "/js3").c_str());
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 1u);
	EXPECT_EQ(sink.seen[0], (Seen{ Seen::DISCONNECTED, 3, 0, false, 0.0f, "" }));
	EXPECT_EQ(joy.get_fd(3), -1);
}

TEST_F(JoystickFifoTest, TrailingPartRecordIsDropped) {
	int w = plug(0);
	joy.process_joysticks();
	sink.seen.clear();
	std::vector<uint8_t> bytes = record(1, 1, 4);
	std::vector<uint8_t> part = record(1, 1, 5);
	bytes.insert(bytes.end(), part.begin(), part.begin() + 5);
	ASSERT_EQ(write(w, bytes.data(), bytes.size()), (ssize_t)bytes.size());
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 1u);
	EXPECT_EQ(sink.seen[0].index, 4);
	close(w);
}

TEST_F(JoystickFifoTest, ManyRecordsInOneFrameAllArrive) {
	int w = plug(1);
	joy.process_joysticks();
	sink.seen.clear();
	std::vector<std::vector<uint8_t>> recs;
	for (int i = 0; i < 100; i++) // more than one 32-record read
		recs.push_back(record((int16_t)(i * 100), 2, 0));
	send(w, recs);
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 100u);
	EXPECT_EQ(sink.seen[99].value, 9900.0f / 32768.0f);
	EXPECT_EQ(joy.get_axis(1, 0), 9900);
	close(w);
}

TEST_F(JoystickFifoTest, ProbeOfOpenSlotReportsDisconnectThenConnect) {
	int w = plug(2);
	joy.probe_joystick(2);
	joy.probe_joystick(2);
	std::vector<Seen> want = {
		{ Seen::CONNECTED, 2, 0, false, 0.0f, "error" },
		{ Seen::DISCONNECTED, 2, 0, false, 0.0f, "" },
		{ Seen::CONNECTED, 2, 0, false, 0.0f, "error" },
	};
	EXPECT_EQ(sink.seen, want);
	joy.close_joystick(-1); // every slot reports gone, open or not
	EXPECT_EQ(sink.seen.size(), 3u + 8u);
	close(w);
}

// The device directory is watched rather than probed every frame: a device
// in a directory made after start-up, one made again after it went, and one
// moved in under its name all show up within a frame.
TEST_F(JoystickFifoTest, DevicesInALateDirectoryOrMovedInAreSeen) {
	std::string sub = dir + "/input";
	std::string sub_pattern = sub + "/js%d";
	joy.set_device_paths(sub_pattern.c_str(), nullptr);
	joy.process_joysticks();
	joy.process_joysticks();
	EXPECT_TRUE(sink.seen.empty());

	ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
	joy.process_joysticks();
	ASSERT_EQ(mkfifo((sub + "/js5").c_str(), 0600), 0);
	int w = open((sub + "/js5").c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_NE(w, -1);
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 1u);
	EXPECT_EQ(sink.seen[0], (Seen{ Seen::CONNECTED, 5, 0, false, 0.0f, "error" }));
	sink.seen.clear();

	// Gone with its directory, then both made again.
	close(w);
	unlink((sub + "/js5").c_str());
	rmdir(sub.c_str());
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 1u);
	EXPECT_EQ(sink.seen[0].kind, Seen::DISCONNECTED);
	sink.seen.clear();
	ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
	joy.process_joysticks();
	ASSERT_EQ(mkfifo((sub + "/js5").c_str(), 0600), 0);
	w = open((sub + "/js5").c_str(), O_RDWR | O_NONBLOCK);
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 1u);
	EXPECT_EQ(sink.seen[0], (Seen{ Seen::CONNECTED, 5, 0, false, 0.0f, "error" }));
	sink.seen.clear();

	// Made elsewhere and renamed into place in a second directory.
	joy.set_device_paths(sub_pattern.c_str(), pattern.c_str());
	joy.process_joysticks();
	std::string staged = dir + "/staged";
	ASSERT_EQ(mkfifo(staged.c_str(), 0600), 0);
	joy.process_joysticks();
	EXPECT_TRUE(sink.seen.empty());
	int w2 = open(staged.c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_EQ(rename(staged.c_str(), (dir + "/js6").c_str()), 0);
	joy.process_joysticks();
	ASSERT_EQ(sink.seen.size(), 1u);
	EXPECT_EQ(sink.seen[0], (Seen{ Seen::CONNECTED, 6, 0, false, 0.0f, "error" }));

	joy.close_joystick(-1);
	close(w);
	close(w2);
	unlink((sub + "/js5").c_str());
	rmdir(sub.c_str());
}

TEST(JoystickDecode, BadSlotIndexIsRefused) {
	RecordingSink sink;
	JoystickX11 joy(&sink);
	ErrorCapture errors;
	joy.probe_joystick(8);
	joy.close_joystick(-2);
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_TRUE(sink.seen.empty());
}

} // namespace
