// Sample and SampleLibrary: the server sample they own, the stored forms and
// their refusals, saved and loaded through both resource formats.

#include <gtest/gtest.h>

#include "scene/resources/sample.h"
#include "scene/resources/sample_library.h"
#include "tests/scene/resources/scene_resource_test_util.h"
#include "tests/support/audio_test_servers.h"
#include "tests/support/core_test_support.h"

namespace {

// Fills the array with consecutive values from p_first, so a later check on one index also proves
// position: bytes(12, 1) holds 1 to 12. The cast wraps past 255, and a count of zero or less gives
// an empty array.
DVector<uint8_t> bytes(int p_count, uint8_t p_first = 0) {
	DVector<uint8_t> b;
	for (int i = 0; i < p_count; i++)
		b.push_back((uint8_t)(p_first + i));
	return b;
}

// Each test gets a fresh audio server that lives inside the base fixture's set-up. The samples are
// local Refs in the test bodies, so they are released before TearDown() deletes the server they
// free themselves from.
class SampleTest : public SceneResourceTest<Sample, SampleLibrary> {
protected:
	// Owned by the fixture. Tests look up its samples by RID id to see what reached the server, as
	// opposed to what the resource's own fields say.
	TestAudioServer *server = nullptr;
	void SetUp() override {
		SceneResourceTest::SetUp();
		server = memnew(TestAudioServer);
	}
	void TearDown() override {
		memdelete(server);
		SceneResourceTest::TearDown();
	}
	// Three stereo frames of 16-bit data take 3 * 2 * 2 = 12 bytes, and byte i holds i + 1.
	// create() has to come first, because set_data() accepts only the size that matches the
	// current format, channels and length.
	Ref<Sample> pcm16_stereo3() {
		Ref<Sample> s = memnew(Sample);
		s->create(Sample::FORMAT_PCM16, true, 3);
		s->set_data(bytes(12, 1));
		return s;
	}
};

TEST_F(SampleTest, CreateResetsRateAndLoopAndReplacesTheServerSample) {
	Ref<Sample> s = memnew(Sample);
	EXPECT_FALSE(s->get_rid().is_valid());
	// Zero and negative lengths make no server sample, so the RID stays invalid.
	s->create(Sample::FORMAT_PCM8, false, 0);
	s->create(Sample::FORMAT_PCM8, false, -4);
	EXPECT_FALSE(s->get_rid().is_valid());

	s->create(Sample::FORMAT_PCM16, true, 3);
	// Kept as a copy, since the resource holds a different RID once create() replaces its sample.
	RID first = s->get_rid();
	ASSERT_TRUE(first.is_valid());
	// These values differ from the ones create() restores (44100, no loop, 0, 0), otherwise the
	// reset checked below could not be seen.
	s->set_mix_rate(22050);
	s->set_loop_format(Sample::LOOP_FORWARD);
	s->set_loop_begin(1);
	s->set_loop_end(2);
	EXPECT_EQ(server->samples[first.get_id()].mix_rate, 22050);
	EXPECT_EQ(server->samples[first.get_id()].loop_end, 2);

	// Length 0 leaves the server sample alone.
	s->create(Sample::FORMAT_PCM8, false, 0);
	EXPECT_EQ(s->get_rid(), first);

	s->create(Sample::FORMAT_PCM8, false, 5);
	EXPECT_NE(s->get_rid(), first);
	// The replaced sample must be gone from the server too, or every create() would leak one.
	EXPECT_EQ(server->samples.count(first.get_id()), 0u);
	EXPECT_EQ(s->get_mix_rate(), 44100);
	EXPECT_EQ(s->get_loop_format(), Sample::LOOP_NONE);
	EXPECT_EQ(s->get_loop_begin(), 0);
	EXPECT_EQ(s->get_loop_end(), 0);
	EXPECT_EQ(s->get_length(), 5);

	// Freeing the resource frees its server sample.
	RID last = s->get_rid();
	// This is the only reference, so dropping it destroys the resource. The RID has to be read
	// beforehand.
	s.unref();
	EXPECT_EQ(server->samples.count(last.get_id()), 0u);
}

TEST_F(SampleTest, DataSizesPerFormat) {
	struct Case {
		Sample::Format format;
		bool stereo;
		int length;
		int accepted; // bytes
	};
	// PCM sizes are length * channels * bytes per value. For IMA ADPCM the rows fit half a byte
	// per value, rounded up, plus 4 bytes: length 5 gives 3 + 4 = 7, length 4 gives 2 + 4 = 6.
	const Case cases[] = {
		{ Sample::FORMAT_PCM8, false, 5, 5 },
		{ Sample::FORMAT_PCM8, true, 5, 10 },
		{ Sample::FORMAT_PCM16, false, 3, 6 },
		{ Sample::FORMAT_PCM16, true, 3, 12 },
		{ Sample::FORMAT_IMA_ADPCM, false, 5, 7 },
		{ Sample::FORMAT_IMA_ADPCM, false, 4, 6 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.accepted);
		EXPECT_EQ(Sample::get_data_size(c.format, c.stereo, c.length), c.accepted);
		Ref<Sample> s = memnew(Sample);
		s->create(c.format, c.stereo, c.length);
		ErrorCapture errors;
		// One byte short and one byte long are both refused with an error each, and nothing is
		// stored. The size must match exactly.
		s->set_data(bytes(c.accepted - 1));
		s->set_data(bytes(c.accepted + 1));
		EXPECT_EQ(s->get_data().size(), 0);
		EXPECT_EQ(errors.count(), 2u);
		// Starting at 7 tells stored content apart from a buffer that merely has the right size
		// and zeroes in it.
		s->set_data(bytes(c.accepted, 7));
		EXPECT_EQ(s->get_data().size(), c.accepted);
		EXPECT_EQ(s->get_data()[0], 7);
	}
	// IMA ADPCM is mono only: the server refuses, the fields keep the request.
	ErrorCapture errors;
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::FORMAT_IMA_ADPCM, true, 4);
	EXPECT_FALSE(s->get_rid().is_valid());
	EXPECT_TRUE(s->is_stereo());
	EXPECT_EQ(s->get_length(), 4);
	// A format and channel pair with no valid size is reported as -1, not 0.
	EXPECT_EQ(Sample::get_data_size(Sample::FORMAT_IMA_ADPCM, true, 4), -1);
}

TEST_F(SampleTest, FieldsKeepWhatTheServerRefused) {
	Ref<Sample> s = memnew(Sample);
	s->set_loop_begin(3); // no server sample: stored only
	EXPECT_EQ(s->get_loop_begin(), 3);
	s->create(Sample::FORMAT_PCM8, false, 4);
	ErrorCapture errors;
	// Position 14 lies beyond the length of 4. The field takes it anyway while the server stays at
	// 0, so a getter is no proof of what the server uses.
	s->set_loop_begin(14);
	EXPECT_EQ(s->get_loop_begin(), 14);
	EXPECT_EQ(server->samples[s->get_rid().get_id()].loop_begin, 0);
	s->set_mix_rate(0);
	EXPECT_EQ(s->get_mix_rate(), 0);
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Index p_pos out of size (s->length).", "Condition ' p_rate<1 ' is true." }));
}

TEST_F(SampleTest, StoredFormRoundTripAndRefusals) {
	Ref<Sample> empty = memnew(Sample);
	// A sample that was never created still writes all five keys. Loading needs each of them, and
	// length 0 with empty data loads back without an error or a server sample.
	Dictionary d = empty->get_stored_data();
	EXPECT_EQ(String(d["format"]), "pcm8");
	EXPECT_EQ(bool(d["stereo"]), false);
	EXPECT_EQ(int(d["length"]), 0);
	EXPECT_EQ(String(d["packing"]), "raw");
	EXPECT_EQ(DVector<uint8_t>(d["data"]).size(), 0);
	{
		ErrorCapture errors;
		Ref<Sample> back = memnew(Sample);
		back->set_stored_data(d);
		EXPECT_FALSE(back->get_rid().is_valid());
		EXPECT_EQ(errors.count(), 0u);
	}

	Ref<Sample> s = pcm16_stereo3();
	Dictionary good = s->get_stored_data();
	Ref<Sample> back = memnew(Sample);
	back->set_stored_data(good);
	EXPECT_EQ(back->get_format(), Sample::FORMAT_PCM16);
	EXPECT_TRUE(back->is_stereo());
	EXPECT_EQ(back->get_length(), 3);
	EXPECT_EQ(back->get_data().size(), 12);
	// The last of the 12 bytes, which shows that the buffer came back to its end.
	EXPECT_EQ(back->get_data()[11], 12);

	// Each refusal leaves the sample as it was; the length-versus-data check
	// comes before anything is made.
	struct Case {
		const char *key;
		Variant value; // nil: the key is removed
		const char *error;
		const char *detail;
	};
	// Each row spoils one key of a good dictionary, so exactly one error is expected. Names are
	// case-sensitive: "pcm8" is the stored form, "PCM8" is refused. Length 2 would need 2 * 2 * 2
	// = 8 bytes against the 12 present. Length 1000000000 would need 4000000000, more than a
	// signed 32-bit int can hold, and must still end in the mismatch error.
	const Case cases[] = {
		{ "packing", Variant(), "Condition ' !p_data.has(\"packing\") ' is true.", "" },
		{ "packing", "zip", "Method/Function Failed.", "Invalid packing for sample data: zip" },
		{ "stereo", Variant(), "Condition ' !p_data.has(\"stereo\") ' is true.", "" },
		{ "format", Variant(), "Condition ' !p_data.has(\"format\") ' is true.", "" },
		{ "length", Variant(), "Condition ' !p_data.has(\"length\") ' is true.", "" },
		{ "format", "PCM8", "Method/Function Failed.", "Invalid format for sample: PCM8" },
		{ "data", Variant(), "Condition ' !p_data.has(\"data\") ' is true.", "" },
		{ "length", 1000000000, "Method/Function Failed.", "Sample buffer size does not match sample size." },
		{ "length", 2, "Method/Function Failed.", "Sample buffer size does not match sample size." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.key);
		Dictionary bad = good; // unshared: copied at the first write
		if (c.value.get_type() == Variant::NIL)
			bad.erase(c.key);
		else
			bad[c.key] = c.value;
		// The unchanged RID shows the sample was not replaced, and the unchanged count shows that
		// no extra one was made and left behind.
		RID before = back->get_rid();
		size_t samples_before = server->samples.size();
		ErrorCapture errors;
		back->set_stored_data(bad);
		// Fatal on purpose, because the next lines index the first error.
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, c.error);
		EXPECT_EQ(errors.get()[0].detail, c.detail);
		EXPECT_EQ(back->get_rid(), before);
		EXPECT_EQ(server->samples.size(), samples_before);
		EXPECT_EQ(back->get_length(), 3);
	}
}

TEST_F(SampleTest, SavedAndLoadedKeepsRateAndLoop) {
	for (const char *name : { "s.res", "s.xml" }) {
		SCOPED_TRACE(name);
		Ref<Sample> s = pcm16_stereo3();
		// All four settings differ from the defaults, so a load that dropped one would show up.
		s->set_mix_rate(22050);
		s->set_loop_format(Sample::LOOP_FORWARD);
		s->set_loop_begin(1);
		s->set_loop_end(3);
		Ref<Sample> back = save_and_load(s, name);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->get_mix_rate(), 22050);
		EXPECT_EQ(back->get_loop_format(), Sample::LOOP_FORWARD);
		EXPECT_EQ(back->get_loop_begin(), 1);
		EXPECT_EQ(back->get_loop_end(), 3);
		// The fields can hold values the server never took, so the server's copy is checked as
		// well.
		EXPECT_EQ(server->samples[back->get_rid().get_id()].mix_rate, 22050);
		EXPECT_EQ(server->samples[back->get_rid().get_id()].loop_format, AudioServer::SAMPLE_LOOP_FORWARD);
		DVector<uint8_t> data = back->get_data();
		ASSERT_EQ(data.size(), 12);
		for (int i = 0; i < 12; i++)
			EXPECT_EQ(data[i], i + 1);
	}
}

TEST_F(SampleTest, LibraryEntriesAndRefusals) {
	Ref<SampleLibrary> lib = memnew(SampleLibrary);
	Ref<Sample> s = pcm16_stereo3();
	lib->add_sample("kick", s);
	lib->sample_set_volume_db("kick", -6);
	lib->sample_set_pitch_scale("kick", 2);
	lib->add_sample("kick", s); // replaced whole
	// Adding under an existing name starts again from 0 dB and pitch 1 instead of keeping the old
	// entry's settings.
	EXPECT_EQ(lib->sample_get_volume_db("kick"), 0);
	EXPECT_EQ(lib->sample_get_pitch_scale("kick"), 1);
	EXPECT_EQ(lib->get_sample("kick"), s);

	ErrorCapture errors;
	lib->add_sample("none", Ref<Sample>());
	// A missing name gives 0, which is not the default pitch of 1.
	EXPECT_EQ(lib->sample_get_pitch_scale("missing"), 0);
	lib->sample_set_volume_db("missing", 3);
	EXPECT_FALSE(lib->has_sample("missing"));
	EXPECT_TRUE(lib->get_sample("missing").is_null());
	lib->remove_sample("missing"); // silent
	// Six calls leave four messages: has_sample() and remove_sample() accept an unknown name
	// quietly, and the failed setter creates no entry.
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
	                              "Condition ' p_sample.is_null() ' is true.",
	                              "Condition ' !sample_map.has(p_name) ' is true. returned: 0",
	                              "Condition ' !sample_map.has(p_name) ' is true.",
	                              "Condition ' !sample_map.has(p_name) ' is true. returned: Ref<Sample>()",
	                          }));
	EXPECT_EQ(lib->get_sample_idx(0), StringName("kick"));
	EXPECT_EQ(lib->get_sample_idx(1), StringName());
	// Listings follow the names' text.
	for (const char *name : { "snare", "hat", "clap" })
		lib->add_sample(name, s);
	// The names were added as kick, snare, hat, clap, so insertion order cannot pass for sorted
	// order here.
	List<StringName> names;
	lib->get_sample_list(&names);
	std::vector<std::string> listed;
	for (const List<StringName>::Element *E = names.front(); E; E = E->next())
		listed.push_back(String(E->get()).utf8().get_data());
	EXPECT_EQ(listed, std::vector<std::string>({ "clap", "hat", "kick", "snare" }));
	EXPECT_EQ(lib->get_sample_idx(3), StringName("snare"));
	// The leading comma puts an empty choice ahead of the names.
	EXPECT_EQ(sample_library_play_hint(lib), ",clap,hat,kick,snare");
	EXPECT_EQ(lib->get_sample_idx(-1), StringName());
}

// Object::set through the library's own hook; true when it handled the name.
bool set_prop(Ref<SampleLibrary> p_lib, const char *p_name, const Variant &p_value) {
	bool valid = false;
	p_lib->set(p_name, p_value, &valid);
	return valid;
}

TEST_F(SampleTest, LibraryStoredForm) {
	Ref<SampleLibrary> lib = memnew(SampleLibrary);
	Ref<Sample> s = pcm16_stereo3();
	// Only the part after "samples/" up to the next slash names the entry, so this sets "kick". A
	// bare Sample is accepted in place of a dictionary and gets the default pitch.
	EXPECT_TRUE(set_prop(lib, "samples/kick/extra", s));
	EXPECT_TRUE(lib->has_sample("kick"));
	EXPECT_EQ(lib->sample_get_pitch_scale("kick"), 1);

	Dictionary d;
	d["sample"] = s;
	d["pitch"] = 2.0;
	{
		ErrorCapture errors;
		EXPECT_FALSE(set_prop(lib, "samples/kick", d)); // no "db": refused, kept
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' !d.has(\"db\") ' is true. returned: false" }));
	}
	// The refused dictionary carried pitch 2, so a value of 1 shows that nothing was applied in
	// part.
	EXPECT_EQ(lib->sample_get_pitch_scale("kick"), 1);
	d["db"] = -6.0;
	EXPECT_TRUE(set_prop(lib, "samples/kick", d));
	EXPECT_EQ(lib->sample_get_volume_db("kick"), -6);
	EXPECT_EQ(Dictionary(lib->get("samples/kick"))["pitch"], Variant(2.0f));

	// A value that is neither a sample nor a dictionary still makes an entry, so has_sample() does
	// not promise that get_sample() is non-null. Setting nil erases the entry.
	EXPECT_TRUE(set_prop(lib, "samples/odd", 5)); // an entry without a sample
	EXPECT_TRUE(lib->has_sample("odd"));
	EXPECT_TRUE(lib->get_sample("odd").is_null());
	EXPECT_TRUE(set_prop(lib, "samples/odd", Variant()));
	EXPECT_FALSE(lib->has_sample("odd"));
	// Starts as true so that the false below can only come from get().
	bool valid = true;
	lib->get("samples/odd", &valid);
	EXPECT_FALSE(valid);

	List<PropertyInfo> props;
	lib->get_property_list(&props);
	// Without the count, a missing property would skip the checks in the loop and pass. It also
	// catches a duplicate.
	int found = 0;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.name == "samples/kick") {
			found++;
			EXPECT_EQ(p.type, Variant::DICTIONARY);
			EXPECT_EQ(p.hint, PROPERTY_HINT_RESOURCE_TYPE);
			EXPECT_EQ(p.hint_string, "Sample");
			EXPECT_EQ(p.usage, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK);
		}
	}
	EXPECT_EQ(found, 1);
}

TEST_F(SampleTest, LibrarySavedAndLoaded) {
	for (const char *name : { "lib.res", "lib.xml" }) {
		SCOPED_TRACE(name);
		Ref<SampleLibrary> lib = memnew(SampleLibrary);
		Ref<Sample> a = pcm16_stereo3();
		Ref<Sample> b = memnew(Sample);
		b->create(Sample::FORMAT_PCM8, false, 4);
		b->set_data(bytes(4, 100));
		lib->add_sample("a", a);
		lib->add_sample("b", b);
		// Each entry changes one setting and leaves the other at its default, so values swapped
		// between entries or lost would be noticed. 1.5 is exact in binary floating point, which
		// makes the equality check below sound.
		lib->sample_set_volume_db("a", -6);
		lib->sample_set_pitch_scale("b", 1.5);

		Ref<SampleLibrary> back = save_and_load(lib, name);
		ASSERT_TRUE(back.is_valid());
		List<StringName> names;
		back->get_sample_list(&names);
		EXPECT_EQ(names.size(), 2);
		EXPECT_EQ(back->sample_get_volume_db("a"), -6);
		EXPECT_EQ(back->sample_get_pitch_scale("a"), 1);
		EXPECT_EQ(back->sample_get_volume_db("b"), 0);
		EXPECT_EQ(back->sample_get_pitch_scale("b"), 1.5);
		ASSERT_TRUE(back->get_sample("b").is_valid());
		// The data ran from 100 to 103, so index 3 is its last byte.
		EXPECT_EQ(back->get_sample("b")->get_data()[3], 103);
		EXPECT_EQ(back->get_sample("a")->get_length(), 3);
		EXPECT_TRUE(back->get_sample("a")->is_stereo());
	}
}

} // namespace
