// The audio server's base: float samples stored as PCM16, the script
// interface's names and defaults, and the singleton's life.

#include <gtest/gtest.h>

#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/audio/audio_server_sw.h"
#include "tests/support/object_test_support.h"

namespace {

// Keeps what reaches sample_set_data and the voice pan.
class StoringAudioServer : public AudioServerSW {
public:
	std::vector<DVector<uint8_t>> stored;
	// Starts at -1, a value the test never passes, so a 0 found later was written by the call and
	// is not left over.
	float pan[3] = { -1, -1, -1 };

	// The RID is ignored, which lets the tests pass an empty one. Each call adds an entry, so the
	// size of stored tells how many conversions got this far.
	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_bytes) override { stored.push_back(p_bytes); }
	void voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) override {
		pan[0] = p_pan;
		pan[1] = p_depth;
		pan[2] = p_height;
	}
};

class AudioServerTest : public ObjectTest {};

TEST_F(AudioServerTest, SignedDataIsScaledFlooredAndClampedToSixteenBits) {
	StoringAudioServer server;
	const struct {
		float in;
		int out;
	} cases[] = {
		{ 0.25f, 16384 },
		{ -0.25f, -16384 },
		{ 0.5f, 32767 }, // the scale reaches full range at one half
		{ -0.5f, -32768 },
		{ 1.0f, 32767 },
		{ -1.0f, -32768 },
		{ 0.0000001f, 0 },
		{ -0.0000001f, -1 }, // floor, not truncation
		{ 1e30f, 32767 },
		{ NAN, 0 },
	};
	DVector<float> data;
	for (const auto &c : cases)
		data.push_back(c.in);
	// The samples are scaled by 65536 before the floor and the clamp: 0.25 gives 16384, 0.5 gives
	// 32768 and is clamped to 32767, and -0.0000001 gives about -0.0066, which floors to -1.
	server.sample_set_signed_data(RID(), data);
	ASSERT_EQ(server.stored.size(), 1u);
	const DVector<uint8_t> &bytes = server.stored[0];
	ASSERT_EQ(bytes.size(), data.size() * 2);
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		// The cast restores the sign: the bytes 0x00 and 0xC0 join to 49152, which is -16384 in
		// sixteen bits.
		int16_t v = (int16_t)(bytes[i * 2] | (bytes[i * 2 + 1] << 8)); // little-endian
		EXPECT_EQ(v, cases[i].out) << cases[i].in;
	}

	ErrorCapture errors;
	server.sample_set_signed_data(RID(), DVector<float>());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' len == 0 ' is true.");
	// The count is still 1: the empty input was refused before anything was stored.
	EXPECT_EQ(server.stored.size(), 1u);
}

TEST_F(AudioServerTest, ScriptInterfaceNamesAndDefaults) {
	StoringAudioServer *server = memnew(StoringAudioServer); // memnew registers the class
	Variant::CallError err;
	Variant voice = RID();
	Variant pan = 0.5;
	const Variant *two[] = { &voice, &pan };
	// Two of the four arguments are passed, so depth and height must come from the defaults of the
	// script binding.
	server->call("voice_set_pan", two, 2, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(server->pan[0], 0.5f);
	EXPECT_EQ(server->pan[1], 0.0f);
	EXPECT_EQ(server->pan[2], 0.0f);

	// The description getter takes its unused string argument too.
	server->call("sample_get_description", two, 1, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);

	bool found = false;
	// The lookup writes found on each call, for a miss as well, so the loop below can reuse the
	// flag.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("AudioServer", "FILTER_BANDLIMIT", &found), 6);
	EXPECT_TRUE(found);
	for (const char *unnamed : { "FILTER_PEAK", "FILTER_LOW_SHELF", "FILTER_HIGH_SHELF" }) {
		ObjectTypeDB::get_integer_constant("AudioServer", unnamed, &found);
		EXPECT_FALSE(found) << unnamed;
	}
	EXPECT_FALSE(ObjectTypeDB::has_method("AudioServer", "voice_is_active"));
	EXPECT_TRUE(ObjectTypeDB::has_method("AudioServer", "get_event_voice_global_volume_scale"));
	// The fixture may run without a Globals object, in which case the setting is not checked.
	if (Globals::get_singleton()) {
		EXPECT_EQ(int(Globals::get_singleton()->get("audio/stream_buffering_ms")), 500);
	}
	memdelete(server);
}

TEST_F(AudioServerTest, TheNewestServerIsTheSingletonUntilItIsDestroyed) {
	StoringAudioServer *first = memnew(StoringAudioServer);
	StoringAudioServer *second = memnew(StoringAudioServer);
	EXPECT_EQ(AudioServer::get_singleton(), second);
	// The first server is still alive here, but it does not become the singleton again.
	memdelete(second);
	// No dangling pointer to the destroyed server.
	EXPECT_EQ(AudioServer::get_singleton(), nullptr);
	memdelete(first);
}

} // namespace
