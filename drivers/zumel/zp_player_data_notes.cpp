// The processing of one pattern cell: note, instrument and volume column.

#include "drivers/zumel/zp_player_data.h"

#include "core/error_macros.h"

// Limits a pan to the 0..255 that run from left to right. 512, which stands for surround, would
// come back as 255, so the callers below test for it first.
static int16_t zp_clamp_pan(int p_pan) {
	return int16_t(p_pan < 0 ? 0 : (p_pan > 255 ? 255 : p_pan));
}

// Note and instrument go first because they load the sample's default volume and the starting pan,
// which the volume column may then override: a default of 64 with a column value of 20 leaves
// note_volume at 20.
void ZPPlayer::process_note(int p_track, ZPNote p_note) {
	if (p_note.note == ZPNote::SCRIPT_NOTE) {
		ZPPattern *pattern = song->get_pattern(current_pattern);
		if (!pattern || current_row < 0 || current_row >= pattern->get_length()) {
			return;
		}
		// A script cell is replaced by the cell computed from it, which goes through this same
		// method before the clone step runs.
		const ZPNote transformed = pattern->get_transformed_script_note(uint8_t(p_track), uint16_t(current_row));
		process_note(p_track, transformed);
		pattern->scripted_clone(uint8_t(p_track), uint16_t(current_row));
		return;
	}
	process_note_and_instrument(p_track, p_note.note, p_note.instrument);
	process_volume_column(p_track, p_note.volume);
	channel[p_track].command = p_note.command;
	channel[p_track].parameter = p_note.parameter;
}

// Returns whether the number differs from the channel's last one, so the comparison comes before
// the store. Both effect counters restart even when the number is the same.
bool ZPPlayer::process_new_instrument(int p_track, int p_instrument) {
	if (p_instrument < 0 || p_instrument >= ZPSong::MAX_INSTRUMENTS) {
		PRINT_ERROR("Index p_instrument out of size (ZPSong::MAX_INSTRUMENTS).");
		return false;
	}
	Channel_Control &c = channel[p_track];
	c.instrument_ptr = song->has_instruments() ? song->get_instrument(p_instrument) : nullptr;
	c.retrig_count = 0;
	c.tremor_count = 0;
	const bool changed = c.instrument_index != p_instrument;
	c.instrument_index = uint8_t(p_instrument);
	return changed;
}

// Returns true only when a note has been fully set up, with sample, pan and period; every early
// exit returns false.
bool ZPPlayer::process_note_and_instrument(int p_track, int p_note, int p_instrument) {
	Channel_Control &c = channel[p_track];
	c.note_start = false;
	if (p_note == ZPNote::EMPTY && p_instrument == ZPNote::EMPTY) {
		return false;
	}
	if (p_note == ZPNote::NOTE_CUT) {
		c.note_volume = 0;
		c.note_end_flags |= END_NOTE_OFF | END_NOTE_KILL;
		return false;
	}
	if (p_note == ZPNote::NOTE_OFF) {
		if (song->has_instruments() && c.instrument_ptr) {
			c.note_end_flags |= END_NOTE_OFF;
			const ZPEnvelope *env = c.instrument_ptr->get_volume_envelope();
			// An envelope that is off or loops would not bring the note to an end by itself, so
			// the fade is started too.
			if (!env->is_enabled() || env->is_loop_enabled()) {
				c.note_end_flags |= END_NOTE_FADE;
			}
		}
		return false;
	}
	if (p_note >= ZPNote::NOTES) {
		// A sample number without a note sets the channel's volume to that
		// sample's, and the playing note goes on. With instruments the
		// number names an instrument, whose sample hangs on a note.
		if (p_note == ZPNote::EMPTY && !song->has_instruments() && p_instrument >= 0 && p_instrument < ZPSong::MAX_SAMPLES) {
			const ZPSample *named = song->get_sample(p_instrument);
			if (named) {
				c.note_volume = named->get_default_volume();
				c.output_volume = c.note_volume;
			}
		}
		return false;
	}

	if (c.real_note != 255) {
		c.old_note = c.real_note;
	}
	// real_note keeps the note as written in the cell, while c.note below holds what the
	// instrument's note map makes of it. The pan separation uses the first, the period the second.
	c.real_note = uint8_t(p_note);
	c.kick = KICK_NOTE;
	c.sample_start_index = -1;
	c.note_start = true;
	c.last_note_time_usec = time_usec;
	if (c.panbrello_type != 0) {
		c.panbrello_position = 0;
	}

	ZPSample *sample = nullptr;
	const bool has_instrument_number = p_instrument >= 0 && p_instrument < ZPSong::MAX_INSTRUMENTS;
	if (has_instrument_number) {
		// This has to run before the maps are read, since it points instrument_ptr at the new
		// instrument.
		process_new_instrument(p_track, p_instrument);
		int sample_number;
		if (!song->has_instruments()) {
			c.note = uint8_t(p_note);
			sample_number = p_instrument;
		} else {
			sample_number = c.instrument_ptr->get_sample_number(uint8_t(p_note));
			if (sample_number >= ZPSong::MAX_SAMPLES) {
				c.kick = KICK_NOTHING;
				return false;
			}
			c.note = c.instrument_ptr->get_note_number(uint8_t(p_note));
		}
		c.sample_index = uint8_t(sample_number);
		sample = song->get_sample(sample_number);
		ZPSampleManager *sm = ZPSampleManager::get_singleton();
		if (!sample || !sm || !sm->check(sample->get_sample_data())) {
			c.kick = KICK_NOTHING;
			return false;
		}
	} else {
		// A note without a usable number plays the channel's present sample. The note map still
		// applies, but the sample map isn't consulted.
		if (!c.sample_ptr) {
			return false;
		}
		if (song->has_instruments()) {
			if (!c.instrument_ptr) {
				return false;
			}
			c.note = c.instrument_ptr->get_note_number(uint8_t(p_note));
		} else {
			c.note = uint8_t(p_note);
		}
		sample = c.sample_ptr;
	}
	// A note map entry of 255 would play past the tables.
	if (c.note >= ZPNote::NOTES) {
		c.note = ZPNote::NOTES - 1;
	}

	c.sample_ptr = sample;
	// The channel's pan is the fallback; a sample's own pan wins over it and over the
	// instrument's. Both are rescaled: 32 becomes 8160 >> 6 = 127 and 64 becomes 255.
	c.panning = c.channel_panning;
	if (sample->is_pan_enabled()) {
		c.panning = int16_t((sample->get_pan() * 255) >> 6);
	} else if (song->has_instruments() && c.instrument_ptr && c.instrument_ptr->is_pan_default_enabled()) {
		c.panning = int16_t((c.instrument_ptr->get_pan_default_amount() * 255) >> 6);
	}

	if (!song->has_instruments() || !c.instrument_ptr) {
		c.NNA_type = ZPInstrument::NNA_NOTE_CUT;
		c.duplicate_check_type = ZPInstrument::DCT_DISABLED;
		c.duplicate_check_action = ZPInstrument::DCA_NOTE_CUT;
	} else {
		ZPInstrument *ins = c.instrument_ptr;
		if (ins->get_pan_pitch_separation() != 0 && c.channel_panning != 512) {
			c.panning = zp_clamp_pan(c.panning + (int(c.real_note) - int(ins->get_pan_pitch_center())) * ins->get_pan_pitch_separation() / 8);
		}
		if (ins->get_volume_random_variation() != 0) {
			c.random_volume_variation = uint16_t(100 - (get_random() % ins->get_volume_random_variation()));
		} else {
			c.random_volume_variation = 100;
		}
		if (ins->get_pan_random_variation() != 0 && c.panning != 512) {
			// One draw sets the distance and a second the side: a variation of 5 and a random 33
			// give 33 % 20 = 13, left or right.
			int d = get_random() % (ins->get_pan_random_variation() * 4);
			if (get_random() & 1) {
				d = -d;
			}
			c.panning = zp_clamp_pan(c.panning + d);
		}
		if (ins->filter_use_default_cutoff()) {
			c.filter.cutoff = ins->get_filter_default_cutoff() * 2;
		}
		if (ins->filter_use_default_resonance()) {
			c.filter.resonance = ins->get_filter_default_resonance() * 2;
		}
		c.volume_envelope_on = ins->get_volume_envelope()->is_enabled();
		c.panning_envelope_on = ins->get_pan_envelope()->is_enabled();
		c.pitch_envelope_on = ins->get_pitch_filter_envelope()->is_enabled();
		c.NNA_type = uint8_t(ins->get_NNA_type());
		c.duplicate_check_type = uint8_t(ins->get_DC_type());
		c.duplicate_check_action = uint8_t(ins->get_DC_action());
	}

	// A note without a number keeps the volume the channel already has.
	if (has_instrument_number) {
		c.note_volume = sample->get_default_volume();
		c.output_volume = c.note_volume;
	}
	const int32_t period = get_period(c.note * 2, get_sample_c5(sample));
	// Clamped because the cast to 16 bits would wrap 70000 to 4464.
	c.period = uint16_t(period < 0 ? 0 : (period > 65535 ? 65535 : period));
	c.portamento_target = c.period;
	// Drops the cut, off and fade flags left by the note before.
	c.note_end_flags = 0;
	return true;
}

void ZPPlayer::process_volume_column(int p_track, int p_volume) {
	Channel_Control &c = channel[p_track];
	c.volcol_command = 255;
	c.volcol_parameter = 255;
	if (p_volume >= 0 && p_volume <= 64) {
		c.note_volume = int16_t(p_volume);
	} else if (p_volume >= 65 && p_volume <= 124) {
		// Ten parameters per command: 97 gives 32, so command 3 with parameter 2.
		c.volcol_command = uint8_t((p_volume - 65) / 10);
		c.volcol_parameter = uint8_t((p_volume - 65) % 10);
	} else if (p_volume >= 128 && p_volume <= 192) {
		// Setting channel_panning as well makes the pan last, since later notes start from it. 160
		// gives 32 * 255 / 64 = 127.
		c.panning = c.channel_panning = int16_t((p_volume - 128) * 255 / 64);
	} else if (p_volume >= 193 && p_volume <= 212) {
		// Commands 6 and 7 follow the 0..5 of the range above: 205 gives 12, so command 7 with
		// parameter 2.
		c.volcol_command = uint8_t((p_volume - 193) / 10 + 6);
		c.volcol_parameter = uint8_t((p_volume - 193) % 10);
	}
	// 125..127 (no meaning) and 213..255: nothing.
}
