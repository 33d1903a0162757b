// The four module loaders against fixtures written by zumel_fixtures.h:
// every field read back, then bad input (truncations, counts past the
// song's tables, lengths past the file, loop ends past the sample).

#include <gtest/gtest.h>

#include "drivers/zumel/zp_loader_it.h"
#include "drivers/zumel/zp_loader_mod.h"
#include "drivers/zumel/zp_loader_s3m.h"
#include "drivers/zumel/zp_loader_xm.h"
#include "drivers/zumel/zp_tables.h"
#include "tests/drivers/zumel/zumel_fixtures.h"
#include "tests/drivers/zumel/zumel_test_support.h"
#include "tests/support/core_test_support.h"

using namespace zumel_fixture;

namespace {

// Each test gets its own sample manager, in-memory file and song. A loader is built on the address
// of `file`; load() swaps the bytes behind it and parses them into `song`, and the helpers then
// read the result back through the song's sample ids and the manager's records. Song and manager
// live through the whole test, so when a test loads several times, each load meets what the one
// before it left. The bad-input tests depend on this: they patch one field of a good fixture, load
// again, and check that only the patched part is lost.
class ZPLoaderTest : public ::testing::Test {
protected:
	MemorySampleManager samples;
	MemoryFileWrapper file;
	std::unique_ptr<ZPSong> song{ new ZPSong };

	// The song is not created anew here. A test can therefore set a value first and see whether a
	// rejected file leaves it alone, as the tests do with the name "kept".
	ZPLoader::Error load(ZPLoader &p_loader, const std::vector<uint8_t> &p_bytes) {
		file.set_bytes(p_bytes);
		return p_loader.load_song("memory", song.get(), false);
	}
	// The way from a song slot to its data has two steps: the slot gives an id, and the id gives
	// the manager's record. A slot without data has a null id, which the tests check on the id
	// itself.
	MemorySampleManager::Record *data_of(int p_sample) {
		return samples.get(song->get_sample(p_sample)->get_sample_data());
	}
	// Frames come back on the 16-bit scale whatever the sample's width, so an 8-bit frame of 5
	// reads as 1280. Expected 8-bit data has to go through scaled() with 256 before it is
	// compared; 16-bit data compares as it is.
	std::vector<int> frames(int p_sample, int p_channel = 0) {
		std::vector<int> out;
		const ZPSample_ID id = song->get_sample(p_sample)->get_sample_data();
		for (int i = 0; i < samples.get_size(id); i++) {
			out.push_back(samples.get_data(id, i, p_channel));
		}
		return out;
	}
	// The row comes before the channel here, but get_note() takes the channel first. Swapping the
	// two would still compile, since both are integers.
	void expect_cell(int p_pattern, int p_row, int p_channel, const ZPNote &p_expected) {
		const ZPNote n = song->get_pattern(p_pattern)->get_note(uint8_t(p_channel), uint16_t(p_row));
		EXPECT_EQ(n.note, p_expected.note) << "row " << p_row << " channel " << p_channel;
		EXPECT_EQ(n.instrument, p_expected.instrument) << "row " << p_row << " channel " << p_channel;
		EXPECT_EQ(n.volume, p_expected.volume) << "row " << p_row << " channel " << p_channel;
		EXPECT_EQ(n.command, p_expected.command) << "row " << p_row << " channel " << p_channel;
		EXPECT_EQ(n.parameter, p_expected.parameter) << "row " << p_row << " channel " << p_channel;
	}
	void TearDown() override { song.reset(); }
};

// In the first four fields 255 stands for "nothing there"; an unused parameter is 0. Commands
// count from the letter A, so 0 is A and 3 is D, and a command of 0 is a real one.
ZPNote cell(int p_note, int p_instrument, int p_volume, int p_command, int p_parameter) {
	ZPNote n;
	n.note = uint8_t(p_note);
	n.instrument = uint8_t(p_instrument);
	n.volume = uint8_t(p_volume);
	n.command = uint8_t(p_command);
	n.parameter = uint8_t(p_parameter);
	return n;
}

// Looks for a part of a message, so a test need not fix the text around it.
bool captured(const ErrorCapture &p_errors, const std::string &p_text) {
	for (const std::string &t : p_errors.texts()) {
		if (t.find(p_text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

std::vector<int> scaled(const std::vector<int> &p_values, int p_scale) {
	std::vector<int> out;
	for (int v : p_values) {
		out.push_back(v * p_scale);
	}
	return out;
}

} // namespace

TEST_F(ZPLoaderTest, ITModuleReadsBackEveryField) {
	ITFixture f = write_it(0x0214);
	ZPLoader_IT loader(&file);
	ASSERT_EQ(load(loader, f.bytes), ZPLoader::FILE_OK);

	EXPECT_STREQ(song->get_name(), "Fixture Song");
	EXPECT_EQ(song->get_row_highlight_minor(), 4);
	EXPECT_EQ(song->get_row_highlight_major(), 8);
	EXPECT_TRUE(song->is_stereo());
	EXPECT_TRUE(song->has_instruments());
	EXPECT_TRUE(song->has_linear_slides());
	EXPECT_FALSE(song->has_old_effects());
	EXPECT_EQ(song->get_global_volume(), 100);
	EXPECT_EQ(song->get_mixing_volume(), 80);
	EXPECT_EQ(song->get_speed(), 5);
	EXPECT_EQ(song->get_tempo(), 140);
	EXPECT_EQ(song->get_stereo_separation(), 96);
	EXPECT_STREQ(song->get_message(), "First line\nSecond line");
	// Orders: 254 stays, 200..253 become 255.
	EXPECT_EQ(song->get_order(0), 0);
	// 254 is the marker that playback skips and 255 the one that ends the song, so the two must
	// not be merged when out-of-range orders are replaced.
	EXPECT_EQ(song->get_order(1), 254);
	EXPECT_EQ(song->get_order(2), 1);
	EXPECT_EQ(song->get_order(3), 255);
	// Channels: pan byte 100 is surround at 32, 0xA0 mute at 32, 70 out of range.
	EXPECT_EQ(song->get_channel_pan(0), 0);
	EXPECT_TRUE(song->is_channel_surround(1));
	EXPECT_EQ(song->get_channel_pan(1), 32);
	EXPECT_TRUE(song->is_channel_mute(2));
	EXPECT_EQ(song->get_channel_pan(2), 32);
	EXPECT_EQ(song->get_channel_pan(3), 32);
	EXPECT_EQ(song->get_channel_pan(40), 40);
	// A valid volume next to a refused one: 62 is taken over, while 99 leaves channel 5 at the
	// full 64.
	EXPECT_EQ(song->get_channel_volume(4), 62);
	EXPECT_EQ(song->get_channel_volume(5), 64); // 99 is refused
	// Extension block.
	EXPECT_EQ(song->get_reverb_mode(), 3);
	EXPECT_EQ(song->get_chorus_speed_hz10(), 7);
	EXPECT_EQ(song->get_chorus_delay_ms(), 8);
	EXPECT_EQ(song->get_chorus_depth_ms10(), 9);
	EXPECT_EQ(song->get_chorus_separation_ms(), 10);
	EXPECT_EQ(song->get_channel_reverb(10), 10);
	EXPECT_EQ(song->get_channel_chorus(10), 54);

	// Instrument.
	const ZPInstrument *ins = song->get_instrument(0);
	EXPECT_STREQ(ins->get_name(), "Lead");
	EXPECT_EQ(ins->get_NNA_type(), ZPInstrument::NNA_NOTE_FADE);
	EXPECT_EQ(ins->get_DC_type(), ZPInstrument::DCT_NOTE);
	EXPECT_EQ(ins->get_DC_action(), ZPInstrument::DCA_NOTE_FADE);
	EXPECT_EQ(ins->get_volume_fadeout(), 256);
	// The separation is a signed byte; read as unsigned, -8 would come out as 248.
	EXPECT_EQ(ins->get_pan_pitch_separation(), -8);
	EXPECT_EQ(ins->get_pan_pitch_center(), 60);
	EXPECT_EQ(ins->get_volume_global_amount(), 100);
	EXPECT_TRUE(ins->is_pan_default_enabled());
	EXPECT_EQ(ins->get_pan_default_amount(), 20);
	EXPECT_EQ(ins->get_volume_random_variation(), 10);
	EXPECT_EQ(ins->get_pan_random_variation(), 5);
	EXPECT_TRUE(ins->filter_use_default_cutoff());
	EXPECT_EQ(ins->get_filter_default_cutoff(), 50);
	// The amount is kept even when its use is switched off: the resonance still reads 20 although
	// the flag is false.
	EXPECT_FALSE(ins->filter_use_default_resonance());
	EXPECT_EQ(ins->get_filter_default_resonance(), 20);
	// Sample numbers in the song count from 0, and 255 marks a key that plays no sample. Keys 10,
	// 70 and 118 cover the first sample, the second and none.
	EXPECT_EQ(ins->get_sample_number(10), 0);
	EXPECT_EQ(ins->get_sample_number(70), 1);
	EXPECT_EQ(ins->get_sample_number(118), 255);
	EXPECT_EQ(ins->get_note_number(70), 70);
	EXPECT_EQ(ins->get_note_number(119), 0);
	const ZPEnvelope *vol = ins->get_volume_envelope();
	EXPECT_TRUE(vol->is_enabled());
	EXPECT_TRUE(vol->is_loop_enabled());
	EXPECT_TRUE(vol->is_sustain_loop_enabled());
	ASSERT_EQ(vol->get_node_count(), 3);
	EXPECT_EQ(vol->get_node(1).tick_offset, 10);
	EXPECT_EQ(vol->get_node(1).value, 32);
	// Loop points are node indices, not ticks: 2 is the last of the three nodes.
	EXPECT_EQ(vol->get_loop_end(), 2);
	EXPECT_EQ(vol->get_sustain_loop_begin(), 1);
	// No nodes: two at ticks 0 and 30.
	const ZPEnvelope *pan = ins->get_pan_envelope();
	ASSERT_EQ(pan->get_node_count(), 2);
	EXPECT_EQ(pan->get_node(1).tick_offset, 30);
	EXPECT_EQ(pan->get_node(1).value, 0);
	EXPECT_TRUE(ins->is_pitch_use_as_filter());
	EXPECT_EQ(ins->get_pitch_filter_envelope()->get_node_count(), 2);

	// Samples.
	const ZPSample *s0 = song->get_sample(0);
	EXPECT_STREQ(s0->get_name(), "Plain8");
	EXPECT_EQ(s0->get_global_volume(), 60);
	EXPECT_EQ(s0->get_default_volume(), 48);
	EXPECT_TRUE(s0->is_pan_enabled());
	EXPECT_EQ(s0->get_pan(), 20);
	EXPECT_EQ(s0->get_vibrato_speed(), 4);
	EXPECT_EQ(s0->get_vibrato_depth(), 8);
	EXPECT_EQ(s0->get_vibrato_rate(), 16);
	EXPECT_EQ(s0->get_vibrato_type(), ZPSample::VIBRATO_SQUARE);
	MemorySampleManager::Record *d0 = data_of(0);
	ASSERT_NE(d0, nullptr);
	EXPECT_FALSE(d0->is16);
	EXPECT_EQ(d0->c5, 22050);
	EXPECT_EQ(d0->loop_type, ZP_LOOP_FORWARD);
	EXPECT_EQ(d0->loop_begin, 10);
	EXPECT_EQ(d0->loop_end, 90);
	// The fixture holds byte values, hence the factor of 256.
	EXPECT_EQ(frames(0), scaled(f.plain8, 256));
	MemorySampleManager::Record *d1 = data_of(1);
	ASSERT_NE(d1, nullptr);
	EXPECT_TRUE(d1->is16 && d1->stereo);
	EXPECT_EQ(d1->loop_type, ZP_LOOP_BIDI);
	// The loop end past the sample is brought to its end.
	EXPECT_EQ(d1->loop_end, 50);
	// Both channels are compared apart, so swapped or interleaved channel data would show.
	EXPECT_EQ(frames(1, 0), f.stereo16[0]);
	EXPECT_EQ(frames(1, 1), f.stereo16[1]);
	// Compressed: two blocks each, decoded to the written frames.
	EXPECT_EQ(frames(2), scaled(f.packed8, 256));
	EXPECT_EQ(frames(3), f.packed16);
	// A slot whose header brings no data still exists in the song, with a null id.
	EXPECT_TRUE(song->get_sample(4)->get_sample_data().is_null());

	// Patterns.
	expect_cell(0, 0, 0, cell(60, 0, 64, 255, 0));
	expect_cell(0, 0, 3, cell(48, 0, 255, 0, 6));
	expect_cell(0, 1, 0, cell(ZPNote::NOTE_OFF, 255, 255, 255, 0));
	expect_cell(0, 2, 0, cell(ZPNote::NOTE_CUT, 255, 255, 255, 0));
	// Note volumes stop at 64. A higher value such as 150 is a volume column effect and has to
	// pass through unchanged, not be cut to 64. Channel 63 is the last one, so the channel
	// number's upper limit is covered too.
	expect_cell(0, 3, 63, cell(62, 0, 150, 3, 0x0F));
	expect_cell(0, 4, 2, cell(255, 255, 70, 7, 0x44));
	// Mask bits 4..7 take the channel's last values, from earlier rows too.
	expect_cell(0, 5, 63, cell(62, 0, 150, 3, 0x0F));
	expect_cell(0, 6, 63, cell(62, 0, 150, 3, 0x0F));
	EXPECT_EQ(song->get_pattern(0)->get_length(), 64);
	EXPECT_EQ(song->get_pattern(1)->get_length(), 32);
	// The last row of the 32-row pattern: a row lost or counted twice while unpacking would move
	// this cell.
	expect_cell(1, 31, 1, cell(72, 0, 255, 'X' - 'A', 0x40));
	EXPECT_TRUE(song->get_pattern(2)->is_empty());
}

// IT 2.15 compression stores differences of differences, so its decoder sums twice where 2.14 sums
// once. Both fixtures must decode to the frames that were written; one sum too many or too few
// would give other values from the same bits.
TEST_F(ZPLoaderTest, ITSecondIntegrationFollowsTheCompatibleVersion) {
	ITFixture f = write_it(0x0215);
	ZPLoader_IT loader(&file);
	ASSERT_EQ(load(loader, f.bytes), ZPLoader::FILE_OK);
	EXPECT_EQ(frames(2), scaled(f.packed8, 256));
	EXPECT_EQ(frames(3), f.packed16);
}

TEST_F(ZPLoaderTest, ITBadInput) {
	ZPLoader_IT loader(&file);
	{
		ErrorCapture errors;
		std::vector<uint8_t> bad = write_it().bytes;
		// Breaks the first byte of the four-letter signature, so the file is refused before its
		// fields are read.
		bad[0] = 'X';
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_NOT_RECOGNIZED);
		EXPECT_TRUE(captured(errors, "IT ZPLoader ZPSong: Failed Identifier"));
	}
	// Truncated anywhere: an error or a song, never a crash.
	const std::vector<uint8_t> good = write_it().bytes;
	// The IT header takes 192 bytes: 10 ends inside the song name, 191 lacks the header's last
	// byte, and 200 ends in the tables that follow it. The last cut removes only the final three
	// bytes.
	for (size_t cut : { size_t(10), size_t(100), size_t(191), size_t(200), size_t(700), good.size() / 2, good.size() - 3 }) {
		ErrorCapture errors;
		std::vector<uint8_t> bad(good.begin(), good.begin() + cut);
		const ZPLoader::Error err = load(loader, bad);
		EXPECT_TRUE(err == ZPLoader::FILE_CORRUPTED || err == ZPLoader::FILE_OK || err == ZPLoader::FILE_NOT_RECOGNIZED) << cut;
	}
	ITFixture f = write_it();
	{
		// A plain sample longer than the file: no data, the load goes on.
		std::vector<uint8_t> bad = f.bytes;
		zumel_fixture::Bytes w;
		w.b = bad;
		// Offset 48 of a sample header is the length in frames. 0x7FFFFFF0 is still positive as a
		// signed 32-bit number, so a test for negative lengths alone would let it through.
		w.put32(f.sample_header_at[0] + 48, 0x7FFFFFF0u);
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		EXPECT_TRUE(song->get_sample(0)->get_sample_data().is_null());
		EXPECT_FALSE(song->get_sample(1)->get_sample_data().is_null());
	}
	{
		// Compressed blocks whose byte counts run past the file: no data.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		// Offset 72 is the file position of the sample's data. Three bytes before the end there is
		// room for the block's two-byte count and a single byte of data.
		w.put32(f.sample_header_at[2] + 72, uint32_t(f.bytes.size() - 3));
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		EXPECT_TRUE(song->get_sample(2)->get_sample_data().is_null());
		// Samples 0, 1 and 3 remain. The count also shows that the failed sample leaves no
		// half-filled record behind and that the records of the loads before this one are gone.
		EXPECT_EQ(samples.records.size(), 3u);
	}
	{
		// A compressed block shorter than its frames need: the reader yields
		// nothing past the block's bytes and the sample gets no data.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		// With 100 frames the sample fits in one block, so the short block made below is the only
		// one read.
		w.put32(f.sample_header_at[2] + 48, 100);
		// Puts the data position together from its low three bytes, lowest first. That reaches 16
		// MiB, far more than the fixture needs.
		const size_t at = size_t(w.b[f.sample_header_at[2] + 72]) | size_t(w.b[f.sample_header_at[2] + 73]) << 8 | size_t(w.b[f.sample_header_at[2] + 74]) << 16;
		// The block begins with its own byte count. Three bytes hold 24 bits, and 100 frames need
		// at least one bit each, so the block must run dry.
		w.put16(at, 3);
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		EXPECT_TRUE(song->get_sample(2)->get_sample_data().is_null());
		EXPECT_FALSE(song->get_sample(3)->get_sample_data().is_null());
	}
	{
		// Counts past the song's tables are cut to them; a row count past
		// 1024 to 1024; an envelope count past 25 to 25.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		// A pattern begins with its packed size in two bytes; the row count is the next two.
		w.put16(f.pattern_at[1] + 2, 5000);
		// The volume envelope starts at 304 with a flag byte, followed by the node count.
		w.b[f.instrument_at + 304 + 1] = 200;
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		EXPECT_EQ(song->get_pattern(1)->get_length(), 1024);
		// The nodes past the three written sit at tick 0, which is taken.
		EXPECT_EQ(song->get_instrument(0)->get_volume_envelope()->get_node_count(), 3);
	}
}

TEST_F(ZPLoaderTest, XMModuleReadsBackEveryField) {
	XMFixture f = write_xm();
	ZPLoader_XM loader(&file);
	ASSERT_EQ(load(loader, f.bytes), ZPLoader::FILE_OK);
	EXPECT_STREQ(song->get_name(), "XM Fixture");
	EXPECT_TRUE(song->has_linear_slides());
	EXPECT_TRUE(song->has_instruments());
	EXPECT_EQ(song->get_speed(), 3);
	EXPECT_EQ(song->get_tempo(), 150);
	// Pattern 0 is played twice, and the first order past the song's length reads as 255, the end
	// marker.
	EXPECT_EQ(song->get_order(0), 0);
	EXPECT_EQ(song->get_order(1), 0);
	EXPECT_EQ(song->get_order(2), 255);
	EXPECT_EQ(song->get_pattern(0)->get_length(), 2);
	expect_cell(0, 0, 0, cell(60, 0, 64, 'D' - 'A', 0x3F));
	expect_cell(0, 0, 1, cell(255, 255, 255, 'J' - 'A', 0x37));
	// The arguments are channel 2, row 0: the cell between the filled channels 1 and 3 has to stay
	// empty.
	EXPECT_TRUE(song->get_pattern(0)->get_note(2, 0).is_empty());
	expect_cell(0, 0, 3, cell(ZPNote::NOTE_OFF, 1, 255, 255, 0));
	expect_cell(0, 1, 0, cell(ZPNote::NOTE_OFF, 255, 192, 255, 0));
	expect_cell(0, 1, 1, cell(255, 255, 104, 'D' - 'A', 0x3F));
	// Speed and tempo share one XM effect and are told apart by the value alone: up to 0x1F it is
	// a speed (A), from 0x20 a tempo (T). The two cells sit on either side of that limit.
	expect_cell(0, 1, 2, cell(255, 255, 255, 'A' - 'A', 0x1F));
	expect_cell(0, 1, 3, cell(255, 255, 255, 'T' - 'A', 0x20));

	const ZPInstrument *ins = song->get_instrument(0);
	EXPECT_STREQ(ins->get_name(), "XM Lead");
	EXPECT_EQ(ins->get_volume_fadeout(), 64);
	// XM maps 96 keys, which land on the song's notes 12 to 107. Notes 11 and 108 lie just outside
	// and must have no sample.
	EXPECT_EQ(ins->get_sample_number(11), 255);
	EXPECT_EQ(ins->get_sample_number(12), 0);
	EXPECT_EQ(ins->get_sample_number(60), 1);
	EXPECT_EQ(ins->get_sample_number(108), 255);
	const ZPEnvelope *vol = ins->get_volume_envelope();
	EXPECT_TRUE(vol->is_enabled() && vol->is_sustain_loop_enabled() && vol->is_loop_enabled());
	ASSERT_EQ(vol->get_node_count(), 3);
	EXPECT_EQ(vol->get_node(1).tick_offset, 4);
	EXPECT_EQ(vol->get_node(1).value, 40);
	// XM has a single sustain point, not a range, so the sustain loop begins and ends on the same
	// node.
	EXPECT_EQ(vol->get_sustain_loop_begin(), 1);
	EXPECT_EQ(vol->get_sustain_loop_end(), 1);
	EXPECT_EQ(vol->get_loop_end(), 2);
	const ZPEnvelope *pan = ins->get_pan_envelope();
	ASSERT_EQ(pan->get_node_count(), 2);
	EXPECT_EQ(pan->get_node(0).value, 0);
	EXPECT_EQ(pan->get_node(1).value, 32);

	const ZPSample *s0 = song->get_sample(0);
	EXPECT_STREQ(s0->get_name(), "Eight");
	EXPECT_EQ(s0->get_default_volume(), 40);
	EXPECT_EQ(s0->get_pan(), 64);
	EXPECT_TRUE(s0->is_pan_enabled());
	MemorySampleManager::Record *d0 = data_of(0);
	ASSERT_NE(d0, nullptr);
	EXPECT_EQ(d0->loop_type, ZP_LOOP_FORWARD);
	EXPECT_EQ(d0->loop_begin, 8);
	EXPECT_EQ(d0->loop_end, 40);
	// Relative note 12 and finetune 16: an octave and 1/8 semitone up.
	EXPECT_EQ(d0->c5, int(ZPTables::get_linear_frequency(ZPTables::get_linear_period(2 * 12 + 96, 16))));
	// Checks the rate without the tables, so that an error in them cannot hide on both sides of
	// the comparison. An eighth of a semitone is 2 to the power of 1/96, about 1.00724, which
	// gives 8363 * 2 * 1.00724 = 16847.
	EXPECT_NEAR(d0->c5, 8363 * 2 * 1.00724, 3);
	EXPECT_EQ(frames(0), scaled(f.data8, 256));
	MemorySampleManager::Record *d1 = data_of(1);
	ASSERT_NE(d1, nullptr);
	EXPECT_TRUE(d1->is16);
	// XM counts sample lengths and loop points in bytes, the song in frames. A 16-bit sample
	// therefore has its values halved: 2000 bytes make 1000 frames.
	EXPECT_EQ(d1->len, 1000);
	EXPECT_EQ(d1->loop_type, ZP_LOOP_BIDI);
	EXPECT_EQ(d1->loop_begin, 100);
	EXPECT_EQ(d1->loop_end, 300);
	EXPECT_EQ(d1->c5, 8363);
	EXPECT_EQ(frames(1), f.data16);
}

TEST_F(ZPLoaderTest, XMCellTranslations) {
	// The column's high digit picks the effect, the low one its amount. Set volume takes off 0x10,
	// so 0x50 gives 64 and 0x51 nothing. Slides go to ranges of ten with the amount held at 9:
	// 0x73 gives 85 + 3 = 88, and 0x6C gives 95 + 9 = 104. Panning stretches 0..15 over 128..192,
	// so 0xCF gives 192.
	struct Case {
		uint8_t volume;
		uint8_t expected;
	} volumes[] = { { 0x00, 255 }, { 0x10, 0 }, { 0x50, 64 }, { 0x51, 255 }, { 0x6C, 104 }, { 0x73, 88 }, { 0x8F, 84 }, { 0x91, 66 }, { 0xA5, 255 }, { 0xB2, 205 }, { 0xC0, 128 }, { 0xCF, 192 }, { 0xD3, 255 }, { 0xF0, 193 }, { 0xFE, 201 }, { 0xFF, 255 } };
	for (const Case &c : volumes) {
		EXPECT_EQ(ZPLoader_XM::convert_volume(c.volume), c.expected) << int(c.volume);
	}
	// The expected command is written as a letter, with 255 for none. Fine slides with an amount
	// of 0 are dropped, as 0x10 and 0xA0 under type 0xE show. Waveforms keep two bits, so 0x46
	// becomes 0x32. Types that have no counterpart, such as 18 and 33, give no command but leave
	// their parameter in the note.
	struct Effect {
		uint8_t type, param;
		int command, parameter;
	} effects[] = {
		{ 0, 0, 255, 0 },
		{ 0, 0x37, 'J', 0x37 },
		{ 1, 5, 'F', 5 },
		{ 0xD, 0x15, 'C', 0x15 },
		{ 0xE, 0x13, 'F', 0xF3 },
		{ 0xE, 0x10, 255, 0 },
		{ 0xE, 0x25, 'E', 0xF5 },
		{ 0xE, 0x93, 'Q', 3 },
		{ 0xE, 0xA3, 'D', 0x3F },
		{ 0xE, 0xA0, 255, 0 },
		{ 0xE, 0xB4, 'D', 0xF4 },
		{ 0xE, 0xC2, 'S', 0xC2 },
		{ 0xE, 0x61, 'S', 0xB1 }, // pattern loop
		{ 0xE, 0x31, 'S', 0x11 }, // glissando
		{ 0xE, 0x46, 'S', 0x32 }, // vibrato waveform (two bits)
		{ 0xE, 0x57, 'S', 0x27 }, // finetune
		{ 0xE, 0x75, 'S', 0x41 }, // tremolo waveform (two bits)
		{ 0xE, 0x8C, 'S', 0x8C }, // panning
		{ 0xE, 0x05, 'S', 0x05 },
		{ 0xE, 0xF3, 'S', 0xF3 },
		{ 0xE, 0xD2, 'S', 0xD2 },
		{ 0xE, 0xE4, 'S', 0xE4 },
		{ 0xF, 0x1F, 'A', 0x1F },
		{ 0xF, 0x20, 'T', 0x20 },
		{ 16, 9, 'V', 9 },
		{ 17, 9, 'W', 9 },
		{ 25, 9, 'P', 9 },
		{ 27, 9, 'Q', 9 },
		{ 29, 9, 'I', 9 },
		{ 18, 9, 255, 9 },
		{ 33, 9, 255, 9 },
	};
	for (const Effect &e : effects) {
		// A new note for each case, because convert_effect() changes only what the effect touches
		// and an older value would otherwise show through.
		ZPNote n;
		ZPLoader_XM::convert_effect(e.type, e.param, n);
		EXPECT_EQ(n.command, e.command == 255 ? 255 : e.command - 'A') << int(e.type) << " " << int(e.param);
		EXPECT_EQ(n.parameter, e.parameter) << int(e.type) << " " << int(e.param);
	}
	// Set volume is the note's volume (at most 64), no channel command.
	for (int p : { 0, 0x20, 0x40, 0x41, 0xFF }) {
		ZPNote v;
		v.volume = 12; // from the volume column: the effect wins
		ZPLoader_XM::convert_effect(0xC, uint8_t(p), v);
		EXPECT_EQ(v.command, 255) << p;
		// A volume of 0 is a real setting and stays 0; 0x41 and 0xFF both end at 64.
		EXPECT_EQ(v.volume, p > 64 ? 64 : p) << p;
	}
	// Key off: an empty note becomes note off; a note stays.
	ZPNote n;
	ZPLoader_XM::convert_effect(20, 0, n);
	EXPECT_EQ(n.note, ZPNote::NOTE_OFF);
	// Puts a real note in place of the note off left by the first call.
	n.note = 60;
	ZPLoader_XM::convert_effect(20, 0, n);
	EXPECT_EQ(n.note, 60);
	// XM keys count from 1 and sit 11 below the song's notes, so key 1 is 12 and the last key, 96,
	// is 107. 97 is the key-off value, and beyond it there is no note.
	EXPECT_EQ(ZPLoader_XM::convert_note(1), 12);
	EXPECT_EQ(ZPLoader_XM::convert_note(97), ZPNote::NOTE_OFF);
	EXPECT_EQ(ZPLoader_XM::convert_note(98), 255);
}

TEST_F(ZPLoaderTest, XMBadInput) {
	ZPLoader_XM loader(&file);
	XMFixture f = write_xm();
	{
		std::vector<uint8_t> bad = f.bytes;
		// Byte 37 follows the 17-byte identifier and the 20-byte name and must hold a fixed
		// marker.
		bad[37] = 0;
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_NOT_RECOGNIZED);
	}
	ErrorCapture errors;
	// 336 ends right after the file header, before the first pattern, and 345 right after that
	// pattern's nine-byte header. The others end inside the instrument header and near the end of
	// the file. Unlike the IT loader's test, this one expects OK for each cut: what is missing
	// stays empty.
	for (size_t cut : { size_t(40), size_t(336), size_t(345), f.instrument_at + 100, f.bytes.size() - 500 }) {
		std::vector<uint8_t> bad(f.bytes.begin(), f.bytes.begin() + cut);
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_OK) << cut;
	}
	{
		// The 16-bit sample's byte length past the file: no data for it, the
		// 8-bit one still complete; no frame is written past the file.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		// The instrument header takes 263 bytes and each sample header after it 40, so this skips
		// the first sample's header to reach the length of the second.
		const size_t second_header = f.instrument_at + 263 + 40;
		// The value is negative when taken as a signed 32-bit number and huge when taken as
		// unsigned; neither reading may lead to data.
		w.put32(second_header, 0xFFFFFFF0u);
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		EXPECT_EQ(frames(0), scaled(f.data8, 256));
		EXPECT_TRUE(song->get_sample(1)->get_sample_data().is_null());
	}
	{
		// Counts past the song's tables: 300 patterns and 150 instruments
		// in a file that holds one of each.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		// 70 is the pattern count, 72 the instrument count and 64 the number of orders, which is
		// set past the 256 that the header has room for. The load has to get through the end of
		// the file without failing.
		w.put16(70, 300);
		w.put16(72, 150);
		w.put16(64, 300);
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
	}
	{
		// Envelope point counts past 12 stop at 12.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		// Offset 225 is the count of volume envelope points. The header has 48 bytes for them at
		// four bytes each, which is where the 12 comes from.
		w.b[f.instrument_at + 225] = 200;
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		// At most 12, not exactly 12: points past the written ones may share a tick, and a tick
		// that is taken adds no node.
		EXPECT_LE(song->get_instrument(0)->get_volume_envelope()->get_node_count(), 12);
	}
}

TEST_F(ZPLoaderTest, S3MModuleReadsBackEveryField) {
	S3MFixture f = write_s3m();
	ZPLoader_S3M loader(&file);
	ASSERT_EQ(load(loader, f.bytes), ZPLoader::FILE_OK);
	EXPECT_STREQ(song->get_name(), "S3M Fixture");
	EXPECT_FALSE(song->has_instruments());
	EXPECT_FALSE(song->has_old_effects());
	EXPECT_FALSE(song->has_linear_slides());
	EXPECT_TRUE(song->has_compatible_gxx());
	EXPECT_EQ(song->get_mixing_volume(), 64);
	EXPECT_EQ(song->get_global_volume(), 48); // 0xB0 less its stereo bit
	EXPECT_EQ(song->get_speed(), 4);
	EXPECT_EQ(song->get_tempo(), 125);
	EXPECT_EQ(song->get_order(0), 0);
	EXPECT_EQ(song->get_order(1), 254);
	EXPECT_EQ(song->get_order(2), 255);
	const ZPSample *s0 = song->get_sample(0);
	EXPECT_STREQ(s0->get_name(), "Looped");
	EXPECT_EQ(s0->get_default_volume(), 50);
	MemorySampleManager::Record *d0 = data_of(0);
	ASSERT_NE(d0, nullptr);
	EXPECT_EQ(d0->c5, 8363 * 2);
	EXPECT_EQ(d0->loop_type, ZP_LOOP_FORWARD);
	EXPECT_EQ(d0->loop_begin, 4);
	EXPECT_EQ(d0->loop_end, 20);
	// Unsigned data, and the frame after the loop repeats its first one.
	std::vector<int> expected;
	for (int v : f.data8) {
		expected.push_back((v - 128) * 256);
	}
	// The loop runs from 4 up to but not including 20. Frame 20 repeats frame 4, so a reader
	// looking one frame ahead at the loop's end finds the value with which the loop goes on.
	expected[20] = expected[4];
	EXPECT_EQ(frames(0), expected);
	// Name and volume come from the header and are kept even when the sample has no data.
	EXPECT_STREQ(song->get_sample(1)->get_name(), "Nothing");
	EXPECT_EQ(song->get_sample(1)->get_default_volume(), 33);
	EXPECT_TRUE(song->get_sample(1)->get_sample_data().is_null());
	expect_cell(0, 0, 0, cell(48, 0, 255, 255, 0));
	expect_cell(0, 0, 2, cell(255, 255, 64, 255, 0));
	expect_cell(0, 0, 1, cell(255, 255, 255, 0, 6));
	expect_cell(0, 1, 3, cell(71, 255, 255, 255, 0));
	expect_cell(0, 1, 4, cell(ZPNote::NOTE_CUT, 1, 255, 255, 0));
}

TEST_F(ZPLoaderTest, S3MBadInput) {
	ZPLoader_S3M loader(&file);
	S3MFixture f = write_s3m();
	{
		ErrorCapture errors;
		std::vector<uint8_t> bad = f.bytes;
		// The four-letter signature stands at 44.
		bad[44] = 'X';
		song->set_name("kept");
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_NOT_RECOGNIZED);
		EXPECT_STREQ(song->get_name(), "kept");
	}
	{
		// A length past the file: the sample is skipped, nothing written.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		// The 96-byte header is followed by the fixture's three orders and then the instrument
		// pointers. A pointer counts units of 16 bytes, so a stored 8 means byte 128.
		const size_t s0 = size_t(w.b[0x60 + 3] | (w.b[0x60 + 4] << 8)) * 16;
		// 16 is the place of the sample length in the instrument header; the loop end used further
		// down is at 24.
		w.put32(s0 + 16, 0x7FFFFFFF);
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		EXPECT_TRUE(song->get_sample(0)->get_sample_data().is_null());
	}
	{
		// A loop end at the sample's length: the frame after the loop would
		// lie past the data and is not written.
		zumel_fixture::Bytes w;
		w.b = f.bytes;
		const size_t s0 = size_t(w.b[0x60 + 3] | (w.b[0x60 + 4] << 8)) * 16;
		// The fixture's sample has 32 frames, 0 to 31, so a loop end of 32 is valid but leaves no
		// frame after it to overwrite.
		w.put32(s0 + 24, 32);
		EXPECT_EQ(load(loader, w.b), ZPLoader::FILE_OK);
		EXPECT_EQ(data_of(0)->loop_end, 32);
		// The last frame still has its own value, so the repeated frame was not put one place too
		// early either.
		EXPECT_EQ(frames(0).back(), (f.data8.back() - 128) * 256);
		EXPECT_EQ(samples.out_of_range, 0);
	}
	ErrorCapture errors;
	// 50 keeps the signature at 44 to 47, so the file is still recognized. 100 ends one byte into
	// the first instrument pointer.
	for (size_t cut : { size_t(50), size_t(100), f.bytes.size() / 2, f.bytes.size() - 10 }) {
		std::vector<uint8_t> bad(f.bytes.begin(), f.bytes.begin() + cut);
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_OK) << cut;
	}
}

TEST_F(ZPLoaderTest, MODModuleReadsBackEveryField) {
	MODFixture f = write_mod();
	ZPLoader_MOD loader(&file);
	ASSERT_EQ(load(loader, f.bytes), ZPLoader::FILE_OK);
	EXPECT_STREQ(song->get_name(), "MOD Fixture");
	EXPECT_FALSE(song->has_instruments());
	EXPECT_TRUE(song->has_old_effects());
	EXPECT_FALSE(song->has_linear_slides());
	EXPECT_EQ(song->get_order(0), 1);
	EXPECT_EQ(song->get_order(1), 0);
	EXPECT_EQ(song->get_order(2), 255);
	for (int c = 0; c < 8; c++) {
		// Four channels form a group: the outer two go to one side, the inner two to the other.
		// The pattern is set beyond the module's own four channels.
		EXPECT_EQ(song->get_channel_pan(c), (c % 4 == 0 || c % 4 == 3) ? 64 : 0) << c;
	}
	EXPECT_STREQ(song->get_sample(0)->get_name(), "Square");
	EXPECT_EQ(song->get_sample(0)->get_default_volume(), 64);
	MemorySampleManager::Record *d0 = data_of(0);
	ASSERT_NE(d0, nullptr);
	// MOD counts lengths and loop points in two-byte words, and the loop is stored as start and
	// length. The song has frames and an end, so 16 words become 32 frames.
	EXPECT_EQ(d0->len, 32);
	// Finetune moves the rate around 8363: this sample lies a little below it, the second one, at
	// 8529, above.
	EXPECT_EQ(d0->c5, 8280);
	EXPECT_EQ(d0->loop_type, ZP_LOOP_FORWARD);
	EXPECT_EQ(d0->loop_begin, 4);
	EXPECT_EQ(d0->loop_end, 20);
	EXPECT_EQ(frames(0), scaled(f.data0, 256));
	MemorySampleManager::Record *d1 = data_of(1);
	ASSERT_NE(d1, nullptr);
	EXPECT_EQ(d1->loop_type, ZP_LOOP_NONE);
	EXPECT_EQ(d1->c5, 8529);
	EXPECT_EQ(frames(1), std::vector<int>({ 0, 256, 512, 768, 1024, 1280, 1536, 1792 }));
	expect_cell(0, 0, 0, cell(60, 0, 64, 255, 0));
	expect_cell(0, 0, 1, cell(48, 1, 255, 'C' - 'A', 15));
	expect_cell(0, 1, 2, cell(49, 255, 255, 'S' - 'A', 0xB3));
	// A MOD cell splits the sample number over two of its bytes. The 17th sample needs the upper
	// half as well, so it would come out wrong if that half were lost.
	expect_cell(1, 0, 3, cell(107, 16, 255, 'T' - 'A', 0x7D));
}

TEST_F(ZPLoaderTest, MODSignaturesAndCells) {
	// A result of 0 means the signature is unknown and the file is refused. Digits give the
	// channel count, with 32 as the limit, so "33CH" fails just as the zero counts do.
	struct Sig {
		const char *text;
		int channels;
	} sigs[] = { { "M.K.", 4 }, { "M!K!", 4 }, { "FLT4", 4 }, { "FLT8", 8 }, { "CD81", 8 }, { "TDZ3", 3 }, { "6CHN", 6 }, { "12CH", 12 }, { "32CH", 32 }, { "33CH", 0 }, { "00CH", 0 }, { "0CHN", 0 }, { "ABCD", 0 } };
	for (const Sig &s : sigs) {
		EXPECT_EQ(ZPLoader_MOD::get_channels_of_signature(s.text), s.channels) << s.text;
	}
	// A period goes to the nearest note. 850 is 6 away from 856 and stays 48; 832 lies halfway
	// between 856 and 808 and goes to the higher note, 49. Periods outside the table take its end
	// notes, 36 and 107, while 0 and 4095 mean no note.
	struct Period {
		int period, note;
	} periods[] = { { 856, 48 }, { 850, 48 }, { 832, 49 }, { 428, 60 }, { 1712, 36 }, { 2000, 36 }, { 28, 107 }, { 20, 107 }, { 0, 255 }, { 4095, 255 } };
	for (const Period &p : periods) {
		EXPECT_EQ(ZPLoader_MOD::convert_cell(mod_cell(1, p.period, 0, 0)).note, p.note) << p.period;
	}
	// Set volume moves to the note's volume, held at 64, and leaves no command. The row of a
	// pattern break is written as two decimal digits, so 0x15 is row 15, not 21.
	struct Effect {
		int effect, param, command, parameter, volume;
	} effects[] = {
		{ 0, 0, 255, 0, 255 },
		{ 0, 0x47, 'J', 0x47, 255 },
		{ 0xC, 0x50, 255, 0, 64 },
		{ 0xC, 0x20, 255, 0, 32 },
		{ 0xD, 0x15, 'C', 15, 255 },
		{ 0xE, 0x13, 'F', 0xF3, 255 },
		{ 0xE, 0x47, 'S', 0x33, 255 },
		{ 0xE, 0x63, 'S', 0xB3, 255 },
		{ 0xE, 0x75, 'S', 0x41, 255 },
		{ 0xE, 0x82, 'S', 0x82, 255 },
		{ 0xE, 0x94, 'Q', 4, 255 },
		{ 0xE, 0xA2, 'D', 0x2F, 255 },
		{ 0xE, 0xB2, 'D', 0xF2, 255 },
		{ 0xE, 0xE5, 'S', 0x65, 255 },
		{ 0xE, 0x05, 255, 0, 255 },
		{ 0xF, 0x1F, 'A', 0x1F, 255 },
		{ 0xF, 0x20, 'T', 0x20, 255 },
	};
	for (const Effect &e : effects) {
		// Sample and period are 0, so the effect alone can fill the fields that are checked.
		const ZPNote n = ZPLoader_MOD::convert_cell(mod_cell(0, 0, e.effect, e.param));
		EXPECT_EQ(n.command, e.command == 255 ? 255 : e.command - 'A') << e.effect << " " << e.param;
		EXPECT_EQ(n.parameter, e.parameter) << e.effect << " " << e.param;
		EXPECT_EQ(n.volume, e.volume) << e.effect << " " << e.param;
	}
}

TEST_F(ZPLoaderTest, MODBadInput) {
	ZPLoader_MOD loader(&file);
	MODFixture f = write_mod();
	{
		std::vector<uint8_t> bad = f.bytes;
		// The signature follows the 20-byte title, 31 sample headers of 30 bytes, two single bytes
		// and 128 orders: 20 + 930 + 2 + 128 = 1080.
		memcpy(&bad[1080], "ABCD", 4);
		song->set_name("kept");
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_NOT_RECOGNIZED);
		EXPECT_STREQ(song->get_name(), "kept");
	}
	{
		// Sample data missing at the end: what the file holds is read.
		std::vector<uint8_t> bad(f.bytes.begin(), f.bytes.end() - 20);
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_OK);
		std::vector<int> expected = scaled(f.data0, 256);
		// The file ends with 32 bytes for the first sample and 8 for the second. Cutting 20 takes
		// all of the second and 12 of the first, so frames 0 to 19 remain. The sample keeps its
		// full length with silence for the rest.
		for (size_t i = 20; i < expected.size(); i++) {
			expected[i] = 0;
		}
		EXPECT_EQ(frames(0), expected);
	}
	{
		// An order value of 250 asks for 251 patterns; those past 200 are
		// read and dropped.
		std::vector<uint8_t> bad = f.bytes;
		// 952 is the first entry of the order list. The file has no pattern count; it follows from
		// the highest order, here 250 + 1.
		bad[952] = 250;
		EXPECT_EQ(load(loader, bad), ZPLoader::FILE_OK);
		// The order itself is kept even though its pattern was dropped.
		EXPECT_EQ(song->get_order(0), 250);
	}
	{
		// 32 channels: the fixture's 4-channel cells read as a wider layout.
		MODFixture wide = write_mod("32CH", 32);
		EXPECT_EQ(load(loader, wide.bytes), ZPLoader::FILE_OK);
		// A row is 32 cells of four bytes here, 128 in place of 16. Finding this cell at the start
		// of the second pattern shows that the whole first one was stepped over at the wider size.
		expect_cell(1, 0, 3, cell(107, 16, 255, 'T' - 'A', 0x7D));
	}
}
