// The per-tick effect pass: effect commands A..Z, the decoded volume column,
// and the derived output period, output volume and final volume.

#include "drivers/zumel/zp_player_data.h"

// Letters as command numbers.
enum {
	ZP_CMD_A = 0,
	ZP_CMD_B,
	ZP_CMD_C,
	ZP_CMD_D,
	ZP_CMD_E,
	ZP_CMD_F,
	ZP_CMD_G,
	ZP_CMD_H,
	ZP_CMD_I,
	ZP_CMD_J,
	ZP_CMD_K,
	ZP_CMD_L,
	ZP_CMD_M,
	ZP_CMD_N,
	ZP_CMD_O,
	ZP_CMD_P,
	ZP_CMD_Q,
	ZP_CMD_R,
	ZP_CMD_S,
	ZP_CMD_T,
	ZP_CMD_U,
	ZP_CMD_V,
	ZP_CMD_W,
	ZP_CMD_X,
	ZP_CMD_Y,
	ZP_CMD_Z,
};

template <class T>
static T zp_clamp(T p_value, T p_min, T p_max) {
	return p_value < p_min ? p_min : (p_value > p_max ? p_max : p_value);
}

// Slides keep to the 16-bit period range instead of wrapping to the far end.
static uint16_t zp_slide_period(uint16_t p_period, int p_delta) {
	return uint16_t(zp_clamp(int(p_period) + p_delta, 0, 65535));
}

// A non-zero parameter is remembered; zero takes the remembered one.
static uint8_t zp_memory(uint8_t &r_memory, uint8_t p_parameter) {
	if (p_parameter) {
		r_memory = p_parameter;
	}
	return r_memory;
}

// Effects either change a lasting value (period, note_volume) or write this tick's output and have
// the touched flag set. Untouched outputs are copied from the lasting values, so a vibrato's
// offset is gone on the first tick without it.
void ZPPlayer::pre_process_effects() {
	for (int i = 0; i < ZPPattern::WIDTH; i++) {
		Channel_Control &c = channel[i];
		c.period_touched = false;
		c.volume_touched = false;
		if (tick_counter < speed) {
			run_effects(i);
			// Runs second, so a volume-column vibrato overwrites an output period made by the
			// command column.
			run_volume_column_effects(i);
		}
		if (!c.period_touched) {
			c.output_period = c.period;
		}
		if (!c.volume_touched) {
			c.output_volume = c.note_volume;
		}
		if (!c.sample_ptr || (song->has_instruments() && !c.instrument_ptr)) {
			continue;
		}
		int v;
		if (song->has_instruments()) {
			// Factors 64, 64 and 128 give 524288 / 2048 = 256, full volume. A variation above 100
			// percent can push it higher, hence the clamp below.
			v = int16_t(int(c.output_volume) * c.sample_ptr->get_global_volume() * c.instrument_ptr->get_volume_global_amount() / 2048);
			v = v * c.random_volume_variation / 100;
		} else {
			v = (int(c.output_volume) * c.sample_ptr->get_global_volume()) >> 4;
		}
		c.final_volume = uint16_t(zp_clamp(v, 0, 256));
	}
}

// The high nibble slides up and the low one down, on each tick but the first: 0x40 at speed 6 adds
// 20. With 15 in the other nibble the slide is fine and runs once, on tick 0: 0x4F adds 4. Zero
// nibbles are tested first, so 0xF0 is a plain slide up by 15 per tick.
void ZPPlayer::do_volume_slide(int p_track, int p_parameter) {
	Channel_Control &c = channel[p_track];
	const int x = (p_parameter >> 4) & 0xF;
	const int y = p_parameter & 0xF;
	int v = c.note_volume;
	if (y == 0) {
		if (tick_counter != 0) {
			v += x;
		}
	} else if (x == 0) {
		if (tick_counter != 0) {
			v -= y;
		}
	} else if (y == 15) {
		if (tick_counter == 0) {
			v += x;
		}
	} else if (x == 15) {
		if (tick_counter == 0) {
			v -= y;
		}
	} else {
		return;
	}
	c.note_volume = int16_t(zp_clamp(v, 0, 64));
}

// A larger period is a lower pitch. 0xF2 adds 8 and 0xE2 adds 2, once on tick 0. Below 0xE0 four
// times the whole parameter is added on each later tick, so 0x12 at speed 6 adds 72 five times,
// 360 in all.
void ZPPlayer::do_pitch_slide_down(int p_track, uint8_t p_parameter) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = zp_memory(c.pitch_slide_memory, p_parameter);
	const int x = p >> 4;
	const int y = p & 0xF;
	if (x == 15) {
		if (tick_counter == 0) {
			c.period = zp_slide_period(c.period, 4 * y);
		}
	} else if (x == 14) {
		if (tick_counter == 0) {
			c.period = zp_slide_period(c.period, y);
		}
	} else if (tick_counter != 0) {
		c.period = zp_slide_period(c.period, 4 * p);
	}
}

// Mirror of the slide down. Both use one memory, so a zero parameter repeats the amount of the
// last slide in either direction.
void ZPPlayer::do_pitch_slide_up(int p_track, uint8_t p_parameter) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = zp_memory(c.pitch_slide_memory, p_parameter);
	const int x = p >> 4;
	const int y = p & 0xF;
	if (x == 15) {
		if (tick_counter == 0) {
			c.period = zp_slide_period(c.period, -4 * y);
		}
	} else if (x == 14) {
		if (tick_counter == 0) {
			c.period = zp_slide_period(c.period, -y);
		}
	} else if (tick_counter != 0) {
		c.period = zp_slide_period(c.period, -4 * p);
	}
}

void ZPPlayer::do_pitch_slide_to_note(int p_track) {
	Channel_Control &c = channel[p_track];
	const int d = c.output_period - int(c.portamento_target);
	const int s = 4 * c.portamento_speed;
	// A step longer than the distance lands on the target instead of swinging past it. With speed
	// 20 the step is 80: from 1000 towards 1100 the period goes to 1080, then to 1100.
	if (d == 0 || s > (d < 0 ? -d : d)) {
		c.period = c.portamento_target;
		c.output_period = c.portamento_target;
	} else {
		const int next = d > 0 ? c.output_period - s : c.output_period + s;
		c.period = uint16_t(zp_clamp(next, 0, 65535));
		c.output_period = c.period;
	}
}

void ZPPlayer::do_portamento(int p_track) {
	Channel_Control &c = channel[p_track];
	if (c.output_period == 0 || c.old_note > 120) {
		return;
	}
	// A new note under a slide must not start over, so its KICK_NOTE is lowered to KICK_ENVELOPE
	// and other kicks are dropped.
	c.kick = (c.kick == KICK_NOTE) ? KICK_ENVELOPE : KICK_NOTHING;
	// Tick 0 takes output_period as the start and does not move, so speed 6 makes five steps.
	if (tick_counter == 0) {
		c.period = uint16_t(zp_clamp(c.output_period, 0, 65535));
	} else {
		do_pitch_slide_to_note(p_track);
	}
	c.period_touched = true;
}

// The waveform value shared by vibrato and tremolo; p_square_first picks
// which of types 1 and 2 is the square (tremolo swaps them).
static int zp_wave_value(uint8_t p_type, uint8_t p_position, bool p_square_first, int32_t p_random) {
	// 256 positions make one cycle and 32 entries one half; callers add the value in the first
	// half and subtract it in the second. Positions 40 and 168 both give entry 10, which is 212 in
	// the sine table.
	const int i = (p_position / 4) % 32;
	switch (p_type) {
		case 0:
			return ZPPlayer::vibrato_table[i];
		case 1:
			// The ramp climbs from 0 to 248, then runs from 255 down to 7. As callers subtract the
			// second half, the result is a sawtooth that jumps to -255 and climbs to -7.
			return p_square_first ? 255 : (p_position < 128 ? 8 * i : 255 - 8 * i);
		case 2:
			return p_square_first ? (p_position < 128 ? 8 * i : 255 - 8 * i) : 255;
		case 3:
			return p_random & 0xFF;
		default:
			return 0;
	}
}

void ZPPlayer::do_vibrato(int p_track, bool p_fine) {
	Channel_Control &c = channel[p_track];
	if (force_external_vibratos || c.output_period == 0) {
		return;
	}
	if (tick_counter == 0 && c.note_start) {
		c.vibrato_position = 0;
	}
	const uint8_t p = c.vibrato_position;
	const int value = zp_wave_value(c.vibrato_type, p, true, c.vibrato_type == 3 ? get_random() : 0);
	// Peak 255 at depth 4 gives 1020 / 256 = 3, and 12 after the coarse factor; old effects give 7
	// and 28. The division cuts before the factor, so coarse offsets are multiples of 4.
	int delta = value * c.vibrato_depth / (song->has_old_effects() ? 128 : 256);
	if (!p_fine) {
		delta *= 4;
	}
	c.output_period = p < 128 ? c.period + delta : c.period - delta;
	if (c.output_period < 0) {
		c.output_period = 0;
	}
	// Old effects hold the position on tick 0. The 8-bit wrap at 256 ends a cycle: a stored speed
	// of 16 takes 16 ticks for one.
	if (!(tick_counter == 0 && song->has_old_effects())) {
		c.vibrato_position = uint8_t(c.vibrato_position + c.vibrato_speed);
	}
	c.period_touched = true;
}

void ZPPlayer::do_tremolo(int p_track) {
	Channel_Control &c = channel[p_track];
	if (tick_counter == 0 && c.note_start) {
		c.tremolo_position = 0;
	}
	const uint8_t p = c.tremolo_position;
	const int value = zp_wave_value(c.tremolo_type, p, false, c.tremolo_type == 3 ? get_random() : 0);
	// Peak 255 at depth 8 gives 2040 / 128 = 15 volume steps either way. note_volume itself is
	// left alone, so the swing does not drift.
	const int delta = value * c.tremolo_depth / 128;
	c.output_volume = int16_t(p < 128 ? zp_clamp(c.note_volume + delta, 0, 64) : zp_clamp(c.note_volume - delta, 0, 64));
	c.tremolo_position = uint8_t(c.tremolo_position + c.tremolo_speed);
}

void ZPPlayer::do_tremor(int p_track) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = zp_memory(c.tremor_memory, c.parameter);
	if (p == 0) {
		return;
	}
	const int x = p >> 4;
	const int y = p & 0xF;
	if (x + y > 0) {
		// The count runs on from row to row. With 0x31 the cycle is 4 ticks: counts 0, 1 and 2
		// sound and 3 is silent.
		c.tremor_count = uint8_t(int8_t(c.tremor_count) % (x + y));
	}
	c.output_volume = int8_t(c.tremor_count) < x ? c.note_volume : 0;
	c.tremor_count++;
}

void ZPPlayer::do_arpegio(int p_track) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = zp_memory(c.arpeggio_memory, c.parameter);
	if (p == 0) {
		return;
	}
	// 0x47 gives the note itself, 4 semitones up and 7 up in turn. In linear mode a semitone is 64
	// period units, so 7 of them take off 448.
	const int phase = tick_counter % 3;
	const int semitones = phase == 0 ? 0 : (phase == 1 ? (p >> 4) : (p & 0xF));
	if (song->has_linear_slides()) {
		c.output_period = c.period - 64 * semitones;
		if (c.output_period < 0) {
			c.output_period = 0;
		}
	} else if (c.sample_ptr) {
		c.output_period = get_period((c.note + semitones) * 2, get_sample_c5(c.sample_ptr));
	}
	c.period_touched = true;
}

void ZPPlayer::do_retrig(int p_track) {
	Channel_Control &c = channel[p_track];
	// Both halves are replaced together, so 0x30 sets an interval of 0 and switches retriggering
	// off.
	if (c.parameter) {
		c.retrig_volume_code = c.parameter >> 4;
		c.retrig_interval = c.parameter & 0xF;
	}
	if (c.retrig_interval == 0) {
		return;
	}
	if (c.retrig_count == 0) {
		if (c.kick != KICK_NOTE) {
			c.kick = KICK_RESTART;
		}
		c.retrig_count = c.retrig_interval;
		// The volume step is left out on tick 0, so a hit there keeps its volume.
		if (tick_counter != 0) {
			int v = c.note_volume;
			switch (c.retrig_volume_code) {
				case 1:
					v -= 1;
					break;
				case 2:
					v -= 2;
					break;
				case 3:
					v -= 4;
					break;
				case 4:
					v -= 8;
					break;
				case 5:
					v -= 16;
					break;
				case 6:
					v = v * 2 / 3;
					break;
				case 7:
					v = v / 2;
					break;
				case 9:
					v += 1;
					break;
				case 10:
					v += 2;
					break;
				case 11:
					v += 4;
					break;
				case 12:
					v += 8;
					break;
				case 13:
					v += 16;
					break;
				case 14:
					v = v * 3 / 2;
					break;
				case 15:
					v = v * 2;
					break;
				default:
					break;
			}
			c.note_volume = int16_t(zp_clamp(v, 0, 64));
		}
	}
	// Interval 3 is loaded as 3 and drops to 2 at once, so from a count of 0 the hits fall on
	// ticks 0, 3 and 6. The count carries over into the next row.
	c.retrig_count--;
}

void ZPPlayer::do_pan_slide(int p_track) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = zp_memory(c.pan_slide_memory, c.parameter);
	const int x = p >> 4;
	const int y = p & 0xF;
	// Surround has no place on the 0..255 line, so a slide leaves it and starts from the centre,
	// 128.
	int pan = c.panning == 512 ? 128 : c.panning;
	// Plain slides also run on tick 0, unlike volume slides: 0x02 at speed 6 adds 8 six times, 48
	// in all.
	if (x == 0) {
		pan += 4 * y;
	} else if (y == 0) {
		pan -= 4 * x;
	} else if (x == 15) {
		if (tick_counter == 0) {
			pan += 4 * y;
		}
	} else if (y == 15) {
		if (tick_counter == 0) {
			pan -= 4 * x;
		}
	}
	// Both are set, because do_panbrello swings around channel_panning.
	c.panning = c.channel_panning = int16_t(zp_clamp(pan, 0, 255));
}

void ZPPlayer::do_channel_volume_slide(int p_track) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = zp_memory(c.channel_volume_slide_memory, c.parameter);
	const int x = p >> 4;
	const int y = p & 0xF;
	int v = c.channel_volume;
	// Here the low nibble lowers and the high one raises, tick 0 included: 0x03 at speed 6 takes
	// off 18, while 0xF3 takes off 3, once.
	if (x == 0) {
		v -= y;
	} else if (y == 0) {
		v += x;
	} else if (x == 15) {
		if (tick_counter == 0) {
			v -= y;
		}
	} else if (y == 15) {
		if (tick_counter == 0) {
			v += x;
		}
	}
	c.channel_volume = uint16_t(zp_clamp(v, 0, 64));
}

void ZPPlayer::do_global_volume_slide(int p_track) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = zp_memory(c.global_volume_slide_memory, c.parameter);
	const int x = p >> 4;
	const int y = p & 0xF;
	// One value serves the whole player, so slides on several channels of a row add up. The
	// nibbles work as in do_volume_slide.
	int v = global_volume;
	if (y == 0) {
		if (tick_counter != 0) {
			v += x;
		}
	} else if (x == 0) {
		if (tick_counter != 0) {
			v -= y;
		}
	} else if (y == 15) {
		if (tick_counter == 0) {
			v += x;
		}
	} else if (x == 15) {
		if (tick_counter == 0) {
			v -= y;
		}
	}
	global_volume = zp_clamp(v, 0, 128);
}

void ZPPlayer::do_panbrello(int p_track) {
	Channel_Control &c = channel[p_track];
	uint8_t p = c.panbrello_position;
	int value = 0;
	switch (c.panbrello_type) {
		case 0:
			value = panbrello_table[p];
			break;
		case 1:
			value = p < 128 ? 64 : 0;
			break;
		case 2:
			value = (8 * p) % 256;
			break;
		case 3:
			if (p >= c.panbrello_speed) {
				p = 0;
				c.panbrello_position = 0;
				value = get_random() & 0xFF;
			}
			break;
		default:
			break;
	}
	// The sine peak 64 at depth 15 gives an offset of 128; at depth 4 it is 64 * 4 / 15 = 17,
	// doubled to 34.
	const int offset = (value * c.panbrello_depth / 15) * 2;
	const int base = c.channel_panning == 512 ? 0 : c.channel_panning;
	c.panning = int16_t(zp_clamp(base + offset, 0, 255));
	c.panbrello_position = uint8_t(c.panbrello_position + c.panbrello_speed);
}

// Sets the pattern and row at once but leaves the order in forced_next_order, which handle_tick
// takes over when it reads the next row.
void ZPPlayer::do_order_jump(int p_next_order, int p_row) {
	// With no order to go to, playback ends. reset makes tick_counter equal to speed, so the
	// remaining channels run no effects on this tick.
	if (p_next_order == -1) {
		play_mode = PLAY_NOTHING;
		reset();
		return;
	}
	current_pattern = song->get_order(p_next_order);
	const ZPPattern *pattern = song->get_pattern(current_pattern);
	if (!pattern || p_row >= pattern->get_length()) {
		p_row = 0;
	}
	current_row = p_row;
	forced_next_order = p_next_order;
}

void ZPPlayer::do_effect_S(int p_track) {
	Channel_Control &c = channel[p_track];
	// The command and its value are remembered as a pair, so a zero parameter repeats the last
	// one.
	if (c.parameter) {
		c.s_command_memory = c.parameter >> 4;
		c.s_parameter_memory = c.parameter & 0xF;
	}
	const int x = c.s_command_memory;
	const int y = c.s_parameter_memory;
	switch (x) {
		case 0x1:
			c.chorus_send = uint16_t(17 * y);
			break;
		case 0x3:
			if (y <= 3) {
				c.vibrato_type = uint8_t(y);
			}
			break;
		case 0x4:
			if (y <= 3) {
				c.tremolo_type = uint8_t(y);
			}
			break;
		case 0x5:
			if (y <= 3) {
				c.panbrello_type = uint8_t(y);
			}
			break;
		case 0x7:
			if (!song->has_instruments()) {
				break;
			}
			switch (y) {
				case 3:
					c.NNA_type = ZPInstrument::NNA_NOTE_CUT;
					break;
				case 4:
					c.NNA_type = ZPInstrument::NNA_NOTE_CONTINUE;
					break;
				case 5:
					c.NNA_type = ZPInstrument::NNA_NOTE_OFF;
					break;
				case 6:
					c.NNA_type = ZPInstrument::NNA_NOTE_FADE;
					break;
				case 7:
					c.volume_envelope_on = false;
					break;
				case 8:
					c.volume_envelope_on = true;
					break;
				case 9:
					c.panning_envelope_on = false;
					break;
				case 10:
					c.panning_envelope_on = true;
					break;
				case 11:
					c.pitch_envelope_on = false;
					break;
				case 12:
					c.pitch_envelope_on = true;
					break;
				default:
					break;
			}
			break;
		case 0x8:
			// 8 gives 128, the centre; above it the factor 17 makes 15 reach 255.
			c.panning = c.channel_panning = int16_t(y <= 8 ? 16 * y : 17 * y);
			break;
		case 0x9:
			c.panning = c.channel_panning = 512;
			break;
		case 0xA:
			if (c.parameter) {
				c.sample_offset_high = y * 65536;
				c.sample_start_index = c.sample_offset_high | c.sample_offset_low;
			}
			break;
		case 0xB:
			if (tick_counter != 0) {
				break;
			}
			if (y == 0) {
				// handle_tick has already stepped the row, so a marker on row 16 sees current_row
				// 17 and stores 16.
				c.loop_start_row = current_row - 1;
			} else {
				// The first pass loads the count and later ones lower it; a count above 0 jumps.
				// With y 2 the counts are 2, 1 and 0, so the section is heard three times.
				if (c.loop_count <= 0) {
					c.loop_count = int8_t(y);
				} else {
					c.loop_count--;
				}
				if (c.loop_count > 0) {
					// Undoes an advance to the next pattern and any order jump by a lower channel
					// on this row; loop_jump_done then blocks B and C on the higher channels.
					current_order = row_start_order;
					current_pattern = row_start_pattern;
					forced_next_order = row_start_forced_order;
					loop_jump_done = true;
					current_row = c.loop_start_row < 0 ? 0 : c.loop_start_row;
				}
			}
			break;
		case 0xC:
			if (tick_counter >= y) {
				c.note_volume = 0;
				c.note_end_flags |= END_NOTE_OFF | END_NOTE_KILL;
			}
			break;
		case 0xD:
			// With y 3 the delay is 3, 2 and 1 on ticks 0 to 2 and reaches 0 on tick 3.
			if (tick_counter == 0) {
				c.note_delay = uint8_t(y);
			} else if (c.note_delay > 0) {
				c.note_delay--;
			}
			break;
		default:
			break;
	}
}

void ZPPlayer::run_effects(int p_track) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = c.parameter;
	const int x = p >> 4;
	const int y = p & 0xF;
	const bool first = tick_counter == 0;
	switch (c.command) {
		case ZP_CMD_A:
			// A speed of 0 would make handle_tick read a row on every tick, so it is ignored.
			if (first && (p & 0x7F)) {
				speed = p & 0x7F;
				tick_counter = 0;
			}
			break;
		case ZP_CMD_B:
			if (first && !loop_jump_done) {
				current_row = 0;
				if (play_mode == PLAY_SONG) {
					do_order_jump(get_song_next_order_idx(song, int(p) - 1), 0);
				}
			}
			break;
		case ZP_CMD_C:
			if (first && !loop_jump_done) {
				current_row = p;
				if (play_mode == PLAY_PATTERN) {
					const ZPPattern *pattern = song->get_pattern(current_pattern);
					if (!pattern || current_row >= pattern->get_length()) {
						current_row = 0;
					}
				} else if (play_mode == PLAY_SONG) {
					do_order_jump(get_song_next_order_idx(song, current_order), p);
				}
			}
			break;
		case ZP_CMD_D:
			do_volume_slide(p_track, zp_memory(c.volume_slide_memory, p));
			break;
		case ZP_CMD_E:
			do_pitch_slide_down(p_track, p);
			break;
		case ZP_CMD_F:
			do_pitch_slide_up(p_track, p);
			break;
		case ZP_CMD_G:
			if (p) {
				c.portamento_speed = p;
			}
			do_portamento(p_track);
			break;
		case ZP_CMD_H:
		case ZP_CMD_U:
			if (first) {
				if (y) {
					c.vibrato_depth = uint8_t(y);
				}
				if (x) {
					c.vibrato_speed = uint8_t(4 * x);
				}
			}
			do_vibrato(p_track, c.command == ZP_CMD_U);
			break;
		case ZP_CMD_I:
			do_tremor(p_track);
			c.volume_touched = true;
			break;
		case ZP_CMD_J:
			do_arpegio(p_track);
			break;
		case ZP_CMD_K:
			do_volume_slide(p_track, zp_memory(c.volume_slide_memory, p));
			do_vibrato(p_track, false);
			break;
		case ZP_CMD_L:
			do_volume_slide(p_track, zp_memory(c.volume_slide_memory, p));
			do_portamento(p_track);
			break;
		case ZP_CMD_M:
			c.channel_volume = uint16_t(p > 64 ? 64 : p);
			break;
		case ZP_CMD_N:
			do_channel_volume_slide(p_track);
			break;
		case ZP_CMD_O:
			if (first && p) {
				c.sample_offset_low = p * 256;
				c.sample_start_index = c.sample_offset_low | c.sample_offset_high;
			}
			break;
		case ZP_CMD_P:
			do_pan_slide(p_track);
			break;
		case ZP_CMD_Q:
			do_retrig(p_track);
			break;
		case ZP_CMD_R: {
			const uint8_t m = zp_memory(c.tremolo_memory, p);
			if (first) {
				if (m & 0xF) {
					c.tremolo_depth = m & 0xF;
				}
				if (m >> 4) {
					c.tremolo_speed = uint8_t(4 * (m >> 4));
				}
			}
			do_tremolo(p_track);
			c.volume_touched = true;
		} break;
		case ZP_CMD_S:
			do_effect_S(p_track);
			break;
		case ZP_CMD_T: {
			// From 32 up the value is the tempo itself, set on tick 0. Below that it slides on
			// later ticks: at speed 6, 0x13 takes 125 to 140 and 0x03 takes it to 110.
			const uint8_t m = zp_memory(c.tempo_memory, p);
			if (first) {
				if (m >= 32) {
					tempo = m;
				}
			} else if (m < 32) {
				int t = tempo;
				if (m >= 16) {
					t += m & 0xF;
				} else {
					t -= m;
				}
				tempo = zp_clamp(t, 32, 255);
			}
		} break;
		case ZP_CMD_V:
			global_volume = p > 128 ? 128 : p;
			break;
		case ZP_CMD_W:
			do_global_volume_slide(p_track);
			break;
		case ZP_CMD_X:
			c.panning = c.channel_panning = p;
			break;
		case ZP_CMD_Y: {
			const uint8_t m = zp_memory(c.panbrello_memory, p);
			if (first) {
				if (m & 0xF) {
					c.panbrello_depth = m & 0xF;
				}
				if (m >> 4) {
					c.panbrello_speed = m >> 4;
				}
			}
			// Panbrello would replace the surround marker with an ordinary pan, so surround
			// channels are left out.
			if (c.panning != 512) {
				do_panbrello(p_track);
			}
		} break;
		case ZP_CMD_Z:
			if (p <= 127) {
				// 127 has to reach 255, the cutoff's off value, so 1 is added above 64: 64 gives
				// 128 and 65 gives 131.
				c.filter.cutoff = 2 * p > 128 ? 2 * p + 1 : 2 * p;
			} else if (p <= 143) {
				c.filter.resonance = (p - 128) * 16;
			} else {
				// Spreads 144..255 over 0..255: 200 gives 56 * 255 / 111 = 128.
				c.reverb_send = uint16_t((p - 144) * 255 / 111);
			}
			break;
		default:
			break;
	}
}

// Turns the volume column into parameters for the effect helpers. Commands 0 to 3 share
// volcol_memory; a 5 becomes 0x5F, 0xF5, 0x50 or 0x05, that is fine up, fine down, up or down.
void ZPPlayer::run_volume_column_effects(int p_track) {
	Channel_Control &c = channel[p_track];
	const uint8_t p = c.volcol_parameter;
	switch (c.volcol_command) {
		case 0:
			do_volume_slide(p_track, zp_memory(c.volcol_memory, p) * 16 + 15);
			break;
		case 1:
			do_volume_slide(p_track, 240 + zp_memory(c.volcol_memory, p));
			break;
		case 2:
			do_volume_slide(p_track, zp_memory(c.volcol_memory, p) * 16);
			break;
		case 3:
			do_volume_slide(p_track, zp_memory(c.volcol_memory, p));
			break;
		case 4:
			// A 5 becomes 20, or 80 period units on each later tick. Zero falls back to
			// pitch_slide_memory, shared with E and F.
			do_pitch_slide_down(p_track, uint8_t(4 * p));
			break;
		case 5:
			do_pitch_slide_up(p_track, uint8_t(4 * p));
			break;
		case 6:
			if (p && p < 10) {
				c.portamento_speed = volume_column_portamento_speed[p];
			}
			do_portamento(p_track);
			break;
		case 7:
			// Sets the depth alone; the speed is the one last set by H or U.
			if (tick_counter == 0 && p) {
				c.vibrato_depth = p;
			}
			do_vibrato(p_track, false);
			break;
		default:
			break;
	}
}
