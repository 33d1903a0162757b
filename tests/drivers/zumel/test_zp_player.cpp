// The tracker player on a recording mixer: the clock, rows and orders,
// notes, the effects (as a table of one-row songs), voices and new-note
// actions, and the guards on periods and rates.

#include <gtest/gtest.h>

#include <memory>

#include "drivers/zumel/zp_player_data.h"
#include "drivers/zumel/zp_tables.h"
#include "tests/drivers/zumel/zumel_test_support.h"
#include "tests/support/core_test_support.h"

namespace {

ZPNote cell(int p_note, int p_instrument = 255, int p_volume = 255, char p_command = 0, int p_parameter = 0) {
	ZPNote n;
	n.note = uint8_t(p_note);
	n.instrument = uint8_t(p_instrument);
	n.volume = uint8_t(p_volume);
	n.command = p_command ? uint8_t(p_command - 'A') : uint8_t(255);
	n.parameter = uint8_t(p_parameter);
	return n;
}

class ZPPlayerTest : public ::testing::Test {
protected:
	MemorySampleManager samples;
	RecordingMixer mixer;
	std::unique_ptr<ZPSong> song{ new ZPSong };
	std::unique_ptr<ZPPlayer> player;

	// One 8-bit sample with data in slot p_slot.
	void add_sample(int p_slot, int p_c5 = 8363, bool p_loop = false) {
		ZPSample_ID id = samples.create(false, false, 1000);
		samples.set_c5_freq(id, p_c5);
		if (p_loop) {
			samples.set_loop_type(id, ZP_LOOP_FORWARD);
			samples.set_loop_end(id, 1000);
		}
		song->get_sample(p_slot)->set_sample_data(id);
	}
	void start() {
		player.reset(new ZPPlayer(&mixer, song.get()));
		player->play_start_song();
	}
	void ticks(int p_count) {
		for (int i = 0; i < p_count; i++) {
			mixer.tick();
		}
	}
	void TearDown() override {
		player.reset();
		song.reset();
	}
};

} // namespace

TEST(ZPTablesTest, PeriodsAndFrequencies) {
	EXPECT_EQ(ZPTables::get_linear_period(120, 0), 5376);
	EXPECT_EQ(ZPTables::get_log_period(60, 4181), 1712);
	EXPECT_EQ(ZPTables::get_old_frequency(0), 14317456u);
	EXPECT_EQ(ZPTables::get_linear_frequency(5376), 16726u);
	EXPECT_EQ(ZPTables::linear_frequency_table[0], 535232u);
	EXPECT_EQ(ZPTables::linear_frequency_table[767], 267857u);
	// Shifts of 32 or more give 0 rather than an undefined shift; negative
	// periods read the top of the table.
	EXPECT_EQ(ZPTables::get_linear_frequency(26112), 0u);
	EXPECT_EQ(ZPTables::get_linear_frequency(1000000), 0u);
	EXPECT_EQ(ZPTables::get_linear_frequency(-500), ZPTables::get_linear_frequency(0));
	// A C5 rate of 0 or 1 halves to 0: no division by zero.
	EXPECT_GT(ZPTables::get_log_period(60, 0), 0);
}

TEST_F(ZPPlayerTest, RowsTicksAndOrders) {
	add_sample(0);
	song->set_order(0, 0);
	song->set_order(1, 254);
	song->set_order(2, 1);
	song->get_pattern(0)->set_length(2);
	song->get_pattern(1)->set_length(3);
	song->get_pattern(0)->set_note(2, 1, cell(60, 0));
	start();
	EXPECT_EQ(player->get_play_mode(), ZPPlayer::PLAY_SONG);
	struct Step {
		int order, row, tick;
	};
	// Speed 6: the row counter moves on at tick 0 of each row.
	ticks(1);
	EXPECT_EQ(mixer.interval, 20000);
	EXPECT_EQ(player->get_current_row(), 1);
	ticks(5);
	EXPECT_EQ(player->get_tick_counter(), 6);
	ticks(1);
	EXPECT_EQ(player->get_current_order(), 2);
	EXPECT_EQ(player->get_current_pattern(), 1);
	EXPECT_EQ(player->get_channel_last_note_time_usec(2), 6 * 20000);
	EXPECT_EQ(player->get_time_usec(), 7 * 20000);
	EXPECT_FALSE(player->reached_end_of_song());
	ticks(6 * 3);
	// Wrapped to order 0: the song goes on, flagged.
	EXPECT_EQ(player->get_current_order(), 0);
	EXPECT_TRUE(player->reached_end_of_song());
	EXPECT_EQ(player->get_play_mode(), ZPPlayer::PLAY_SONG);

	song->set_tempo(150);
	player->play_start_song_from_order(1);
	EXPECT_EQ(player->get_current_order(), 2);
	ticks(1);
	EXPECT_EQ(mixer.interval, 16666);
	{
		ErrorCapture errors;
		EXPECT_EQ(player->get_channel_last_note_time_usec(-1), -1);
	}
	player->set_channel_global_volume(3, 300);
	EXPECT_EQ(player->get_channel_global_volume(3), 255);
	player->set_channel_global_volume(3, -5);
	player->play_stop();
	EXPECT_EQ(player->get_channel_global_volume(3), 0);

	// No playable order: stopped and flagged.
	song->reset();
	player->play_start_song();
	EXPECT_EQ(player->get_play_mode(), ZPPlayer::PLAY_NOTHING);
	EXPECT_TRUE(player->reached_end_of_song());
}

TEST_F(ZPPlayerTest, NoteSixtySendsTheSampleRateInBothPeriodModes) {
	for (bool linear : { true, false }) {
		song.reset(new ZPSong);
		add_sample(0, 22050);
		song->set_linear_slides(linear);
		song->set_order(0, 0);
		song->get_pattern(0)->set_note(0, 0, cell(60, 0));
		song->set_mixing_volume(128);
		song->set_global_volume(128);
		start();
		ticks(1);
		EXPECT_TRUE(mixer.voices[0].active);
		EXPECT_EQ(mixer.voices[0].frequency, 66976) << linear;
		// Full scale: fade 1024, channel 64, global 255, final 256, 128, 128.
		EXPECT_EQ(mixer.voices[0].volume, 510) << linear;
		EXPECT_EQ(mixer.voices[0].pan, 32 * 255 / 64);
		// An octave up doubles it (logarithmic periods are whole numbers,
		// so within a few cents there).
		song->get_pattern(0)->set_note(0, 1, cell(72, 0));
		ticks(6);
		EXPECT_NEAR(mixer.voices[0].frequency, 66976 * 2, linear ? 0 : 66976 * 2 / 200) << linear;
		player.reset();
	}
}

TEST_F(ZPPlayerTest, CellsNotesAndTheVolumeColumn) {
	add_sample(0);
	add_sample(1, 44100);
	song->set_order(0, 0);
	ZPPattern *p = song->get_pattern(0);
	p->set_note(0, 0, cell(60, 0, 192));
	p->set_note(1, 0, cell(60, 0, 150));
	p->set_note(2, 0, cell(60, 0, 70));
	p->set_note(3, 0, cell(255, 1)); // instrument without a note
	p->set_note(4, 0, cell(60, 0));
	p->set_note(4, 1, cell(ZPNote::NOTE_OFF)); // nothing without instruments
	p->set_note(5, 0, cell(60, 0));
	p->set_note(5, 1, cell(ZPNote::NOTE_CUT));
	p->set_note(6, 0, cell(60, 0));
	p->set_note(6, 1, cell(62)); // keeps the channel's sample
	start();
	ticks(1);
	EXPECT_EQ(player->get_channel(0).panning, 255);
	EXPECT_EQ(player->get_channel(0).channel_panning, 255);
	EXPECT_EQ(player->get_channel(1).panning, 87);
	EXPECT_EQ(player->get_channel(2).volcol_command, 0);
	EXPECT_EQ(player->get_channel(2).volcol_parameter, 5);
	EXPECT_EQ(player->get_channel(3).sample_ptr, nullptr);
	ticks(6);
	EXPECT_EQ(player->get_channel(4).note_end_flags, 0);
	EXPECT_EQ(player->get_channel(5).note_volume, 0);
	EXPECT_FALSE(mixer.voices[5].active);
	EXPECT_EQ(player->get_channel(6).sample_ptr, song->get_sample(0));
	EXPECT_EQ(player->get_channel(6).old_note, 60);
}

// One row of one channel with one command; the field checked after a count
// of ticks. Speed 6, a note 60 of sample 0 at volume 32 on the row.
struct EffectCase {
	const char *name;
	char command;
	int parameter;
	int ticks;
	int (*read)(const ZPPlayer &);
	int expected;
	int volume_column = 32;
};

static int note_volume(const ZPPlayer &p) {
	return p.get_channel(0).note_volume;
}
static int channel_volume(const ZPPlayer &p) {
	return p.get_channel(0).channel_volume;
}
static int speed(const ZPPlayer &p) {
	return p.get_speed();
}
static int tempo(const ZPPlayer &p) {
	return p.get_tempo();
}
static int global_volume(const ZPPlayer &p) {
	return p.get_global_volume();
}
static int period(const ZPPlayer &p) {
	return p.get_channel(0).period;
}
static int output_period(const ZPPlayer &p) {
	return p.get_channel(0).output_period;
}
static int cutoff(const ZPPlayer &p) {
	return p.get_channel(0).filter.cutoff;
}
static int resonance(const ZPPlayer &p) {
	return p.get_channel(0).filter.resonance;
}
static int reverb(const ZPPlayer &p) {
	return p.get_channel(0).reverb_send;
}
static int panning(const ZPPlayer &p) {
	return p.get_channel(0).panning;
}
static int output_volume(const ZPPlayer &p) {
	return p.get_channel(0).output_volume;
}
static int sample_start(const ZPPlayer &p) {
	return p.get_channel(0).sample_start_index;
}
static int note_delay(const ZPPlayer &p) {
	return p.get_channel(0).note_delay;
}

TEST_F(ZPPlayerTest, EffectsTable) {
	const int p60 = 5376; // linear period of note 60
	const EffectCase cases[] = {
		{ "D0F slides down 15 a tick", 'D', 0x0F, 3, note_volume, 2 },
		{ "DF0 slides up, to 64", 'D', 0xF0, 3, note_volume, 62 },
		{ "DFF adds 15 once", 'D', 0xFF, 6, note_volume, 47 },
		{ "D12 does nothing", 'D', 0x12, 6, note_volume, 32 },
		{ "NFF subtracts 15 once", 'N', 0xFF, 6, channel_volume, 49 },
		{ "N20 adds 2 a tick, to 64", 'N', 0x20, 6, channel_volume, 64 },
		{ "M70 caps at 64", 'M', 0x70, 1, channel_volume, 64 },
		{ "A86 sets speed 6", 'A', 0x86, 1, speed, 6 },
		{ "A03 sets speed 3", 'A', 0x03, 1, speed, 3 },
		{ "A80 changes nothing", 'A', 0x80, 1, speed, 6 },
		{ "T05 lowers the tempo 5 a tick", 'T', 0x05, 6, tempo, 100 },
		{ "T18 raises it 8 a tick", 'T', 0x18, 6, tempo, 165 },
		{ "T20 sets 32", 'T', 0x20, 1, tempo, 32 },
		{ "V90 caps at 128", 'V', 0x90, 1, global_volume, 128 },
		{ "W0F lowers 15 a tick after the first", 'W', 0x0F, 3, global_volume, 98 },
		{ "WFF adds 15 once, to 128", 'W', 0xFF, 3, global_volume, 128 },
		{ "E02 slides the period down 8 a tick", 'E', 0x02, 3, period, p60 + 16 },
		{ "FF2 slides it up 8 once", 'F', 0xF2, 3, period, p60 - 8 },
		{ "FE3 slides it up 3 once", 'F', 0xE3, 3, period, p60 - 3 },
		// The first tick of a first note has no output period yet: the
		// vibrato starts moving on tick 1, and reads position 64 on tick 5.
		{ "H with depth 15 at position 64 moves 56", 'H', 0x4F, 6, output_period, p60 + 56 },
		{ "U with depth 15 at position 64 moves 14", 'U', 0x4F, 6, output_period, p60 + 14 },
		{ "J37 on phase 1 raises 3 semitones", 'J', 0x37, 2, output_period, p60 - 192 },
		{ "J37 on phase 2 raises 7 semitones", 'J', 0x37, 3, output_period, p60 - 448 },
		{ "Z40 cutoff 128", 'Z', 0x40, 1, cutoff, 128 },
		{ "Z41 cutoff 131", 'Z', 0x41, 1, cutoff, 131 },
		{ "Z7F cutoff 255", 'Z', 0x7F, 1, cutoff, 255 },
		{ "Z8F resonance 240", 'Z', 0x8F, 1, resonance, 240 },
		{ "ZFF reverb 255", 'Z', 0xFF, 1, reverb, 255 },
		{ "Z90 reverb 0", 'Z', 0x90, 1, reverb, 0 },
		{ "X40 pan 64", 'X', 0x40, 1, panning, 64 },
		{ "S8F pan 255", 'S', 0x8F, 1, panning, 255 },
		{ "S84 pan 64", 'S', 0x84, 1, panning, 64 },
		{ "S91 surround", 'S', 0x91, 1, panning, 512 },
		{ "P00 with an empty memory turns surround into 128", 'P', 0x00, 1, panning, 128 },
		{ "P02 pans 8 right a tick", 'P', 0x02, 3, panning, 127 + 24 },
		{ "I23 on for 2 ticks", 'I', 0x23, 2, output_volume, 32 },
		{ "I23 then off for 3", 'I', 0x23, 3, output_volume, 0 },
		{ "R: tremolo moves the output volume", 'R', 0x4F, 5, output_volume, 32 + 255 * 15 / 128 },
		{ "O12 sample offset", 'O', 0x12, 1, sample_start, 0x1200 },
		{ "SC0 cuts at once", 'S', 0xC0, 1, note_volume, 0 },
		{ "SC9 never cuts at speed 6", 'S', 0xC9, 6, note_volume, 32 },
		{ "SD3 holds the note until tick 3", 'S', 0xD3, 3, note_delay, 1 },
		{ "Q03 with volume code 0", 'Q', 0x03, 4, note_volume, 32 },
		{ "Q53 subtracts 16 at each restart", 'Q', 0x53, 4, note_volume, 16 },
		{ "volume column 0 fine up with empty memory slides down 15", 0, 0, 3, note_volume, 64 - 30, 65 },
		{ "volume column fine down by 3 once", 0, 0, 3, note_volume, 61, 78 },
	};
	for (const EffectCase &c : cases) {
		song.reset(new ZPSong);
		add_sample(0);
		song->set_order(0, 0);
		ZPPattern *p = song->get_pattern(0);
		p->set_note(0, 0, cell(60, 0, c.volume_column, c.command, c.parameter));
		if (c.read == panning && c.command == 'P' && c.parameter == 0) {
			p->set_note(0, 0, cell(60, 0, 32, 'S', 0x91));
			p->set_note(0, 1, cell(255, 255, 255, 'P', 0));
		}
		if (c.read == panning && c.command == 'P' && c.parameter == 2) {
			song->set_channel_pan(0, 32);
		}
		if (c.volume_column != 32 && c.volume_column < 100) {
			song->get_sample(0)->set_default_volume(64);
		}
		start();
		ticks(c.command == 'P' && c.parameter == 0 ? 7 : c.ticks);
		EXPECT_EQ(c.read(*player), c.expected) << c.name;
		player.reset();
	}
}

TEST_F(ZPPlayerTest, PatternLoopAndJumps) {
	add_sample(0);
	song->set_order(0, 0);
	song->set_order(1, 1);
	song->set_speed(1);
	ZPPattern *p = song->get_pattern(0);
	p->set_length(8);
	p->set_note(0, 4, cell(255, 255, 255, 'S', 0xB0));
	p->set_note(0, 7, cell(255, 255, 255, 'S', 0xB2));
	// An order jump on a higher channel of a row where the loop jumped is
	// ignored.
	p->set_note(1, 7, cell(255, 255, 255, 'B', 1));
	song->get_pattern(1)->set_note(0, 0, cell(255, 255, 255, 'C', 5));
	start();
	std::vector<int> rows;
	for (int i = 0; i < 20 && player->get_current_order() == 0; i++) {
		rows.push_back(player->get_current_row());
		ticks(1);
	}
	const std::vector<int> expected = { 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7 };
	EXPECT_EQ(rows, expected);
	// The last pass took the jump to order 1; its break goes to row 5 of the
	// next order, which wraps to order 0.
	EXPECT_EQ(player->get_current_order(), 1);
	ticks(1);
	EXPECT_EQ(player->get_current_row(), 5);
	ticks(1);
	EXPECT_EQ(player->get_current_order(), 0);
	EXPECT_EQ(player->get_current_row(), 6);
}

TEST_F(ZPPlayerTest, NewNoteActionsAndVoices) {
	add_sample(0);
	song->set_instruments(true);
	song->set_order(0, 0);
	ZPInstrument *ins = song->get_instrument(0);
	for (int n = 0; n < 120; n++) {
		ins->set_sample_number(uint8_t(n), 0);
	}
	ins->set_NNA_type(ZPInstrument::NNA_NOTE_FADE);
	ins->set_volume_fadeout(64);
	ZPPattern *p = song->get_pattern(0);
	p->set_note(0, 0, cell(60, 0));
	p->set_note(0, 1, cell(62, 0));
	start();
	ticks(1);
	EXPECT_EQ(player->get_channel_voice(0), 0);
	ticks(6);
	// The old note fades in the background on voice 0; the new one took 1.
	EXPECT_EQ(player->get_channel_voice(0), 1);
	EXPECT_TRUE(mixer.voices[0].active);
	EXPECT_FALSE(player->get_voice(0).has_master_channel);
	ticks(16);
	EXPECT_FALSE(mixer.voices[0].active);
	EXPECT_TRUE(mixer.voices[1].active);

	// Note cut: the same voice restarts.
	ins->set_NNA_type(ZPInstrument::NNA_NOTE_CUT);
	mixer = RecordingMixer();
	start();
	ticks(7);
	EXPECT_EQ(player->get_channel_voice(0), 0);
	EXPECT_EQ(mixer.voices[0].setups, 2);

	// Duplicate check by note with cut: a second C-5 silences the first.
	ins->set_NNA_type(ZPInstrument::NNA_NOTE_CONTINUE);
	ins->set_DC_type(ZPInstrument::DCT_NOTE);
	p->set_note(0, 1, cell(60, 0));
	p->set_note(0, 2, cell(62, 0));
	mixer = RecordingMixer();
	start();
	ticks(8);
	EXPECT_FALSE(mixer.voices[0].active);
	EXPECT_TRUE(mixer.voices[1].active);
	ticks(6);
	// A D-5 does not silence the C-5 before it.
	EXPECT_TRUE(mixer.voices[1].active);
	EXPECT_TRUE(mixer.voices[2].active || mixer.voices[0].active);

	// Fixed voices: channel 5 on voice 5; past the voice count, the last.
	song->set_instruments(false);
	p->set_note(5, 0, cell(60, 0));
	p->set_note(9, 0, cell(60, 0));
	mixer = RecordingMixer();
	player.reset(new ZPPlayer(&mixer, song.get()));
	player->set_virtual_channels(8);
	player->play_start_song();
	ticks(1);
	EXPECT_EQ(player->get_channel_voice(5), 5);
	EXPECT_EQ(player->get_channel_voice(9), 7);
}

TEST_F(ZPPlayerTest, EnvelopesDriveVolumeAndPan) {
	add_sample(0);
	song->set_instruments(true);
	song->set_order(0, 0);
	song->set_mixing_volume(128);
	ZPInstrument *ins = song->get_instrument(0);
	for (int n = 0; n < 120; n++) {
		ins->set_sample_number(uint8_t(n), 0);
	}
	ZPEnvelope *vol = ins->get_volume_envelope();
	vol->set_position(1, 4, 0);
	vol->set_enabled(true);
	ZPEnvelope *pan = ins->get_pan_envelope();
	pan->set_position(0, 0, 32);
	pan->set_position(1, 30, 32);
	pan->set_enabled(true);
	song->set_channel_pan(0, 8); // 8 * 255 / 64 = 31
	song->get_pattern(0)->set_note(0, 0, cell(60, 0));
	start();
	ticks(1);
	EXPECT_EQ(mixer.voices[0].volume, 510);
	EXPECT_EQ(mixer.voices[0].pan, 62);
	ticks(2);
	EXPECT_EQ(mixer.voices[0].volume, 255);
	// Ends on 0: stopped on the tick that reads the last node.
	ticks(2);
	EXPECT_FALSE(mixer.voices[0].active);
}

TEST_F(ZPPlayerTest, PeriodsStayInRange) {
	// A C5 rate of 0 with logarithmic periods, a slide that would wrap the
	// 16-bit period, and a pitch slide to the top: no division by zero, no
	// out-of-range shift, no wrap to the far end.
	ZPSample_ID id = samples.create(false, false, 100);
	samples.set_c5_freq(id, 0);
	song->get_sample(0)->set_sample_data(id);
	song->set_linear_slides(false);
	song->set_order(0, 0);
	song->get_pattern(0)->set_note(0, 0, cell(0, 0, 255, 'E', 0xDF));
	song->get_pattern(0)->set_note(1, 0, cell(119, 0, 255, 'F', 0xDF));
	for (int row = 1; row < 4; row++) {
		song->get_pattern(0)->set_note(0, uint16_t(row), cell(255, 255, 255, 'E', 0xDF));
	}
	start();
	ticks(4 * 6);
	EXPECT_EQ(player->get_channel(0).period, 65535);
	EXPECT_EQ(player->get_channel(1).period, 0);
	EXPECT_GE(mixer.voices[0].frequency, 0);
	EXPECT_GE(mixer.voices[1].frequency, 0);
	EXPECT_TRUE(mixer.voices[1].active);
}
