// The song model: sparse patterns, script notes, order walking, channel
// settings, envelopes and instruments.

#include <gtest/gtest.h>

#include <memory>

#include "drivers/zumel/zp_song.h"
#include "tests/drivers/zumel/zumel_test_support.h"
#include "tests/support/core_test_support.h"

namespace {

// The defaults of 255 and a zero parameter leave a cell that carries just a note. The arguments
// are cast to bytes without a check, so a value above 255 would wrap instead of failing.
ZPNote note_of(int p_note, int p_instrument = 255, int p_volume = 255, int p_command = 255, int p_parameter = 0) {
	ZPNote n;
	n.note = uint8_t(p_note);
	n.instrument = uint8_t(p_instrument);
	n.volume = uint8_t(p_volume);
	n.command = uint8_t(p_command);
	n.parameter = uint8_t(p_parameter);
	return n;
}

} // namespace

// One pattern is carried through the whole test, so each expected count depends on the steps
// before it: 6 cells, 5 after the erase, 6 with the cloned cell, 4 after the cut to 32 rows.
TEST(ZPPatternTest, CellsAreStoredSparselyAndInOrder) {
	ZPPattern p;
	EXPECT_TRUE(p.is_empty());
	// Written out of order; read back in any order.
	const int cells[][2] = { { 5, 10 }, { 0, 0 }, { 63, 63 }, { 7, 10 }, { 1, 0 }, { 3, 40 } };
	for (const auto &c : cells) {
		// set_note returns true when it refuses a cell, so false here means it was accepted.
		// Column plus row serves as the note, which lets the read-back below tell the cells apart.
		EXPECT_FALSE(p.set_note(uint8_t(c[0]), uint16_t(c[1]), note_of(c[0] + c[1])));
	}
	EXPECT_EQ(p.get_event_count(), 6u);
	for (const auto &c : cells) {
		EXPECT_EQ(p.get_note(uint8_t(c[0]), uint16_t(c[1])).note, c[0] + c[1]);
	}
	EXPECT_EQ(p.get_note(2, 0), ZPNote());
	// Overwrite in place; the empty note erases; erasing nothing succeeds.
	EXPECT_FALSE(p.set_note(5, 10, note_of(99)));
	EXPECT_EQ(p.get_event_count(), 6u);
	EXPECT_FALSE(p.set_note(5, 10, ZPNote()));
	EXPECT_EQ(p.get_event_count(), 5u);
	EXPECT_FALSE(p.set_note(9, 9, ZPNote()));
	// A cloned empty note is stored.
	ZPNote cloned;
	cloned.cloned = true;
	EXPECT_FALSE(p.set_note(9, 9, cloned));
	EXPECT_EQ(p.get_event_count(), 6u);

	// Shrinking drops exactly the rows past the new length.
	p.set_length(32);
	EXPECT_EQ(p.get_length(), 32);
	// Rows 63 and 40 go; the cells at rows 0, 0, 9 and 10 stay.
	EXPECT_EQ(p.get_event_count(), 4u);
	p.set_length(64);
	// Growing back to 64 rows must not bring the cell at row 40 back: it was erased, not hidden.
	EXPECT_EQ(p.get_note(3, 40), ZPNote());
	p.set_length(0);
	EXPECT_EQ(p.get_length(), 64);
	// The key holds 1024 rows: longer lengths stop there.
	p.set_length(5000);
	EXPECT_EQ(p.get_length(), 1024);
	EXPECT_FALSE(p.set_note(63, 1023, note_of(1)));
	EXPECT_EQ(p.get_note(63, 1023).note, 1);
	EXPECT_EQ(p.get_note(0, 0).note, 0);

	// The capture starts here, so just the calls below count. Both writes are refused with an
	// error, while the read at column 255 gives an empty note silently, which is why two errors
	// are expected from three calls.
	ErrorCapture errors;
	EXPECT_TRUE(p.set_note(64, 0, note_of(1)));
	EXPECT_TRUE(p.set_note(0, 1024, note_of(1)));
	EXPECT_EQ(p.get_note(255, 0), ZPNote());
	ASSERT_EQ(errors.count(), 2u);
	// The text quotes the failed condition as it is spelled in the source, so renaming a parameter
	// or rewriting the check changes this string.
	EXPECT_EQ(errors.texts()[0], "Condition ' p_column>=WIDTH ' is true. returned: true");
	EXPECT_EQ(errors.texts()[1], "Condition ' p_row>=length ' is true. returned: true");
	p.clear();
	EXPECT_TRUE(p.is_empty());
	EXPECT_EQ(p.get_length(), 64);
}

// Random writes and erases are mirrored in a std::map keyed by row * 64 + column. The seed is
// fixed, so a failure repeats on each run.
TEST(ZPPatternTest, ManyCellsAgainstAModel) {
	ZPPattern p;
	p.set_length(200);
	std::map<int, int> model;
	uint32_t seed = 7;
	for (int i = 0; i < 5000; i++) {
		seed = seed * 1103515245u + 12345u;
		const int col = (seed >> 8) % 64, row = (seed >> 16) % 200;
		const bool erase = (seed >> 28) % 4 == 0;
		p.set_note(uint8_t(col), uint16_t(row), erase ? ZPNote() : note_of(i % 120));
		if (erase) {
			model.erase(row * 64 + col);
		} else {
			model[row * 64 + col] = i % 120;
		}
	}
	// The count catches cells the pattern should have erased; the loop below visits the model's
	// keys alone and would miss them.
	EXPECT_EQ(p.get_event_count(), model.size());
	for (const auto &kv : model) {
		EXPECT_EQ(p.get_note(uint8_t(kv.first % 64), uint16_t(kv.first / 64)).note, kv.second);
	}
}

TEST(ZPPatternTest, ScriptNotes) {
	ZPPattern p;
	ZPNote script;
	script.note = ZPNote::SCRIPT_NOTE;
	script.instrument = 2;
	script.target_sign = '+';
	p.set_note(60, 0, script);
	p.set_note(62, 0, script);
	// With '+', the target is counted from the script's own column, instrument 0 being the next
	// one: 60 + 2 + 1 = 63. From column 62 the same script would reach 65, past the last column,
	// and gives 255.
	EXPECT_EQ(p.get_scripted_note_target_channel(60, 0), 63);
	EXPECT_EQ(p.get_scripted_note_target_channel(62, 0), 255);
	script.target_sign = 0;
	// Without a sign the instrument is the target column itself, and 70 is outside the 64 columns.
	script.instrument = 70;
	p.set_note(1, 0, script);
	EXPECT_EQ(p.get_scripted_note_target_channel(1, 0), 255);

	ZPNote n = note_of(110, 4);
	ZPNote up = note_of(0, 255, 7, '^', 0x11);
	p.script_transform_note(n, up);
	// Raising 110 by this parameter would pass the top note, so the result is held at 119. The
	// script's volume field, 7, replaces the instrument.
	EXPECT_EQ(n.note, 119);
	EXPECT_EQ(n.instrument, 7);
	n = note_of(10);
	p.script_transform_note(n, note_of(0, 255, 255, 'v', 0x20));
	// Lowering stops at note 0 instead of wrapping round the unsigned byte.
	EXPECT_EQ(n.note, 0);

	// A script at row 2 replays its target's rows 0, 1, 2 ... from row 2 on,
	// transposed, and stops before the next script note.
	ZPPattern q;
	for (int r = 0; r < 8; r++) {
		q.set_note(5, uint16_t(r), note_of(40 + r, 1));
	}
	ZPNote s;
	s.note = ZPNote::SCRIPT_NOTE;
	s.instrument = 5;
	s.command = '^';
	s.parameter = 0x01;
	q.set_note(0, 2, s);
	q.set_note(0, 6, s);
	// The script's own row stands for the target's row 0: 40 raised by 1 is 41. Row 3 then takes
	// row 1 (41 + 1 = 42) and row 5 takes row 3 (43 + 1 = 44).
	EXPECT_EQ(q.get_transformed_script_note(0, 2).note, 41);
	q.scripted_clone(0, 2);
	EXPECT_EQ(q.get_note(0, 3).note, 42);
	EXPECT_TRUE(q.get_note(0, 3).cloned);
	EXPECT_EQ(q.get_note(0, 5).note, 44);
	EXPECT_EQ(q.get_note(0, 6).note, ZPNote::SCRIPT_NOTE);
	// Removal clears the cloned cells below the script and, like the cloning, leaves the next
	// script note at row 6 in place.
	q.scripted_clone_remove(0, 2);
	EXPECT_EQ(q.get_note(0, 3), ZPNote());
	EXPECT_EQ(q.get_note(0, 6).note, ZPNote::SCRIPT_NOTE);
}

TEST(ZPSongTest, OrdersAndSettings) {
	std::unique_ptr<ZPSong> song(new ZPSong);
	// A song without orders has nothing to find, so the search ends with -1 instead of circling.
	EXPECT_EQ(get_song_next_order_idx(song.get(), -1), -1);
	song->set_order(0, 0);
	song->set_order(1, 254);
	song->set_order(2, 1);
	// Order 254 at index 1 is passed over. From index 2 no later order is set, so the search wraps
	// to 0.
	EXPECT_EQ(get_song_next_order_idx(song.get(), 0), 2);
	EXPECT_EQ(get_song_next_order_idx(song.get(), 2), 0);
	EXPECT_EQ(get_song_next_order_idx(song.get(), -1), 0);
	// A start past the list wraps; the list is never read past 199.
	EXPECT_EQ(get_song_next_order_idx(song.get(), 253), 0);

	ErrorCapture errors;
	song->set_name("A name of forty characters, much too long");
	EXPECT_STREQ(song->get_name(), "A name of forty character");
	song->set_speed(0);
	song->set_tempo(30);
	// Refused values leave the earlier setting untouched; 31 and 255 below are accepted at the
	// edges of the ranges.
	EXPECT_EQ(song->get_speed(), 6);
	EXPECT_EQ(song->get_tempo(), 125);
	song->set_tempo(31);
	song->set_speed(255);
	EXPECT_EQ(song->get_tempo(), 31);
	EXPECT_EQ(song->get_speed(), 255);
	song->set_channel_pan(3, -1);
	song->set_channel_volume(64, 1);
	EXPECT_EQ(song->get_channel_pan(3), 32);
	EXPECT_EQ(song->get_channel_volume(64), -1);
	EXPECT_EQ(song->get_order(200), 255);
	EXPECT_EQ(song->get_sample(99), nullptr);
	const std::vector<std::string> expected = {
		"Condition ' p_speed<MIN_SPEED ' is true.",
		"Condition ' p_tempo<MIN_TEMPO ' is true.",
		"Index p_pan out of size (CHANNEL_MAX_PAN+1).",
		"Index p_channel out of size (ZPPattern::WIDTH).",
		"Index p_channel out of size (ZPPattern::WIDTH).",
		"Index p_order out of size (MAX_ORDERS).",
		"Index p_sample out of size (MAX_SAMPLES).",
	};
	// The whole list is compared, so the order of the calls above matters. Channel 64 appears
	// twice, once for the setter and once for the getter.
	EXPECT_EQ(errors.texts(), expected);

	ZPNote n;
	n.cloned = true;
	song->get_pattern(4)->set_note(9, 0, n);
	// These counts are the highest used index plus one: column 9 gives 10, pattern 4 gives 5, and
	// order 2 gives 3 with the skipped entry included. A cloned cell with no note still counts as
	// use.
	EXPECT_EQ(song->get_channels_in_use(), 10);
	EXPECT_EQ(song->get_pattern_in_use_count(), 5);
	EXPECT_EQ(song->get_order_in_use_count(), 3);
	// The orders name patterns 0 and 1 but not 4, so its content is dropped.
	song->cleanup_unused_patterns();
	EXPECT_TRUE(song->get_pattern(4)->is_empty());
}

TEST(ZPEnvelopeTest, EditingKeepsTheInvariants) {
	ZPInstrument ins;
	ZPEnvelope *e = ins.get_volume_envelope();
	ASSERT_EQ(e->get_node_count(), 2);
	EXPECT_EQ(e->add_position(30, 10), -1);
	e->set_loop_begin(1);
	e->set_loop_end(1);
	EXPECT_EQ(e->add_position(5, 10, true), 1);
	// Inserting at index 1 with the flag set shifts the loop begin from 1 to 2, so it stays on the
	// same node.
	EXPECT_EQ(e->get_loop_begin(), 2);
	EXPECT_EQ(e->add_position(6, 10, false), 2);
	// Without the flag the index stays 2, which is now the new node at tick 6.
	EXPECT_EQ(e->get_loop_begin(), 2);
	e->set_position(0, 40, 100);
	// The first node keeps tick 0 whatever is asked; only its value moves, held to the maximum of
	// 64.
	EXPECT_EQ(e->get_node(0).tick_offset, 0);
	EXPECT_EQ(e->get_node(0).value, 64);
	e->set_position(1, 0, -5);
	EXPECT_EQ(e->get_node(1).tick_offset, 1);
	EXPECT_EQ(e->get_node(1).value, 0);
	e->set_position(1, 25, 5);
	// A node cannot pass its neighbours: with the next one at tick 6, 25 becomes 5, just as 0
	// became 1 above, one past the first node.
	EXPECT_EQ(e->get_node(1).tick_offset, 5);
	e->set_position(3, 20000, 5);
	EXPECT_EQ(e->get_node(3).tick_offset, 9999);
	for (int tick = 100; e->get_node_count() < 25; tick++) {
		ASSERT_GE(e->add_position(tick, 1), 0);
	}
	// Tick 7000 is free, between 120 and 9999, so it is the limit of 25 nodes that refuses it.
	EXPECT_EQ(e->add_position(7000, 1), -1);
	// Ticks past 9999 from a file: the first lands on 9999, the next is
	// refused (found by fuzzing: both landed on 9999).
	ZPEnvelope far;
	far.set_max(64);
	EXPECT_EQ(far.add_position(0, 0), 0);
	EXPECT_EQ(far.add_position(20000, 0), 1);
	EXPECT_EQ(far.get_node(1).tick_offset, 9999);
	EXPECT_EQ(far.add_position(30000, 0), -1);
	EXPECT_EQ(far.get_node_count(), 2);
	// The first node cannot be deleted.
	e->del_position(0);
	EXPECT_EQ(e->get_node_count(), 25);
	e->set_loop_begin(25);
	e->set_loop_end(1);
	e->set_loop_begin(3);
	EXPECT_EQ(e->get_loop_begin(), 3);
	// The end was last asked to be 1; setting the begin to 3 carries it along, so the loop never
	// ends before it begins.
	EXPECT_EQ(e->get_loop_end(), 3);

	ZPEnvelope h;
	h.set_max(64);
	h.add_position(0, 0);
	EXPECT_EQ(h.get_height_at_pos(0), ZPEnvelope::NO_POINT);
	h.add_position(10, 64);
	struct {
		int pos, height;
	} heights[] = { { 0, 0 }, { 5, 32 }, { 3, 19 }, { 10, 64 }, { 11, 64 } };
	for (const auto &c : heights) {
		EXPECT_EQ(h.get_height_at_pos(c.pos), c.height) << c.pos;
	}
	EXPECT_FLOAT_EQ(h.get_interp_height_at_pos(2.5f), 16.0f);
	h.del_position(1);
	// Two nodes are the least an envelope is cut down to, so this delete does nothing.
	EXPECT_EQ(h.get_node_count(), 2);
}

TEST(ZPInstrumentTest, DefaultsAndRefusals) {
	ZPInstrument ins;
	EXPECT_TRUE(ins.is_empty());
	EXPECT_EQ(ins.get_note_number(77), 77);
	EXPECT_EQ(ins.get_pan_envelope()->get_min(), -32);
	ErrorCapture errors;
	ins.set_sample_number(120, 1);
	ins.set_sample_number(3, 100);
	ins.set_sample_number(3, 99);
	ins.set_volume_fadeout(257);
	ins.set_pan_pitch_separation(-33);
	ins.set_filter_default_cutoff(128);
	// Sample 100 was refused and 99 accepted, so five errors come from six calls.
	EXPECT_EQ(ins.get_sample_number(3), 99);
	EXPECT_EQ(ins.get_volume_fadeout(), 0);
	const std::vector<std::string> expected = {
		"Condition ' p_note>=ZPNote::NOTES ' is true.",
		"Condition ' p_sample_id>ZPSong::MAX_SAMPLES && p_sample_id!=ZPNote::EMPTY ' is true.",
		"Condition ' p_amount>MAX_FADEOUT ' is true.",
		"Condition ' p_amount<-32 ' is true.",
		"Condition ' p_amount>MAX_FILTER_CUTOFF ' is true.",
	};
	EXPECT_EQ(errors.texts(), expected);
	ins.set_name("An instrument of thirty chars");
	EXPECT_STREQ(ins.get_name(), "An instrument of thirty c");
}

TEST(ZPSampleTest, CopiesOwnTheirData) {
	// Declared before the samples, the manager is destroyed after them.
	MemorySampleManager manager;
	ZPSample a;
	a.set_name("source");
	a.set_sample_data(manager.create(true, false, 10));
	manager.set_data(a.get_sample_data(), 3, 1234, 0);
	manager.set_c5_freq(a.get_sample_data(), 22050);
	{
		ZPSample b(a);
		EXPECT_STREQ(b.get_name(), "source");
		// The copy must hold its own record. If both shared one, the reset of b below would also
		// free the data that a still uses.
		ASSERT_NE(b.get_sample_data(), a.get_sample_data());
		EXPECT_EQ(manager.get_data(b.get_sample_data(), 3, 0), 1234);
		EXPECT_EQ(manager.get_c5_freq(b.get_sample_data()), 22050);
		b.reset();
		EXPECT_EQ(manager.records.size(), 1u);
	}
	EXPECT_EQ(manager.get_data(a.get_sample_data(), 3, 0), 1234);
	a.reset();
	EXPECT_TRUE(manager.records.empty());
}
