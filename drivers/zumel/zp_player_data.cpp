/*
 * Drives playback one mixer tick at a time and keeps the song position. The mixer's callback
 * enters process_tick, which lets handle_tick do the tick's work and then sets the wait until the
 * next call. On a row's first tick handle_tick feeds the cells to process_note and steps the row,
 * and the order when the pattern ends, before the effects run, so effects see a position that has
 * already moved on. Starting and stopping go through reset, which leaves tick_counter equal to
 * speed so that the next tick can read a row at once.
 */
#include "drivers/zumel/zp_player_data.h"

#include <cstring>

#include "core/error_macros.h"
#include "drivers/zumel/zp_tables.h"

// floor(255 * sin(pi * i / 32)).
const uint8_t ZPPlayer::vibrato_table[32] = {
	0,
	24,
	49,
	74,
	97,
	120,
	141,
	161,
	180,
	197,
	212,
	224,
	235,
	244,
	250,
	253,
	255,
	253,
	250,
	244,
	235,
	224,
	212,
	197,
	180,
	161,
	141,
	120,
	97,
	74,
	49,
	24,
};

// 64 * sin(2 pi i / 256), to the nearest integer.
const int8_t ZPPlayer::panbrello_table[256] = {
	0,
	2,
	3,
	5,
	6,
	8,
	9,
	11,
	12,
	14,
	16,
	17,
	19,
	20,
	22,
	23,
	24,
	26,
	27,
	29,
	30,
	32,
	33,
	34,
	36,
	37,
	38,
	39,
	41,
	42,
	43,
	44,
	45,
	46,
	47,
	48,
	49,
	50,
	51,
	52,
	53,
	54,
	55,
	56,
	56,
	57,
	58,
	59,
	59,
	60,
	60,
	61,
	61,
	62,
	62,
	62,
	63,
	63,
	63,
	64,
	64,
	64,
	64,
	64,
	64,
	64,
	64,
	64,
	64,
	64,
	63,
	63,
	63,
	62,
	62,
	62,
	61,
	61,
	60,
	60,
	59,
	59,
	58,
	57,
	56,
	56,
	55,
	54,
	53,
	52,
	51,
	50,
	49,
	48,
	47,
	46,
	45,
	44,
	43,
	42,
	41,
	39,
	38,
	37,
	36,
	34,
	33,
	32,
	30,
	29,
	27,
	26,
	24,
	23,
	22,
	20,
	19,
	17,
	16,
	14,
	12,
	11,
	9,
	8,
	6,
	5,
	3,
	2,
	0,
	-2,
	-3,
	-5,
	-6,
	-8,
	-9,
	-11,
	-12,
	-14,
	-16,
	-17,
	-19,
	-20,
	-22,
	-23,
	-24,
	-26,
	-27,
	-29,
	-30,
	-32,
	-33,
	-34,
	-36,
	-37,
	-38,
	-39,
	-41,
	-42,
	-43,
	-44,
	-45,
	-46,
	-47,
	-48,
	-49,
	-50,
	-51,
	-52,
	-53,
	-54,
	-55,
	-56,
	-56,
	-57,
	-58,
	-59,
	-59,
	-60,
	-60,
	-61,
	-61,
	-62,
	-62,
	-62,
	-63,
	-63,
	-63,
	-64,
	-64,
	-64,
	-64,
	-64,
	-64,
	-64,
	-64,
	-64,
	-64,
	-64,
	-63,
	-63,
	-63,
	-62,
	-62,
	-62,
	-61,
	-61,
	-60,
	-60,
	-59,
	-59,
	-58,
	-57,
	-56,
	-56,
	-55,
	-54,
	-53,
	-52,
	-51,
	-50,
	-49,
	-48,
	-47,
	-46,
	-45,
	-44,
	-43,
	-42,
	-41,
	-39,
	-38,
	-37,
	-36,
	-34,
	-33,
	-32,
	-30,
	-29,
	-27,
	-26,
	-24,
	-23,
	-22,
	-20,
	-19,
	-17,
	-16,
	-14,
	-12,
	-11,
	-9,
	-8,
	-6,
	-5,
	-3,
	-2,
};

// 64 * sin(2 pi i / 256), truncated toward zero.
const int8_t ZPPlayer::auto_vibrato_table[128] = {
	0,
	1,
	3,
	4,
	6,
	7,
	9,
	10,
	12,
	14,
	15,
	17,
	18,
	20,
	21,
	23,
	24,
	25,
	27,
	28,
	30,
	31,
	32,
	34,
	35,
	36,
	38,
	39,
	40,
	41,
	42,
	44,
	45,
	46,
	47,
	48,
	49,
	50,
	51,
	52,
	53,
	54,
	54,
	55,
	56,
	57,
	57,
	58,
	59,
	59,
	60,
	60,
	61,
	61,
	62,
	62,
	62,
	63,
	63,
	63,
	63,
	63,
	63,
	63,
	64,
	63,
	63,
	63,
	63,
	63,
	63,
	63,
	62,
	62,
	62,
	61,
	61,
	60,
	60,
	59,
	59,
	58,
	57,
	57,
	56,
	55,
	54,
	54,
	53,
	52,
	51,
	50,
	49,
	48,
	47,
	46,
	45,
	44,
	42,
	41,
	40,
	39,
	38,
	36,
	35,
	34,
	32,
	31,
	30,
	28,
	27,
	25,
	24,
	23,
	21,
	20,
	18,
	17,
	15,
	14,
	12,
	10,
	9,
	7,
	6,
	4,
	3,
	1,
};

// Indexed by the volume-column digit; digit 0 keeps the speed in force, so its entry is not read
// there. A slide moves four times the entry per tick: digit 4 gives 16, thus 64 period units.
const uint8_t ZPPlayer::volume_column_portamento_speed[10] = { 0, 1, 4, 8, 16, 32, 64, 96, 128, 255 };

// Wipes the whole record, links to voice, sample and instrument included, then restores the fields
// whose idle value is not zero. The constructor sets channel_global_volume first because it is
// read here before the wipe.
void ZPPlayer::Channel_Control::reset() {
	const uint16_t keep_global_volume = channel_global_volume;
	memset((void *)this, 0, sizeof(*this));
	channel_global_volume = keep_global_volume;
	real_note = 255;
	old_note = 255;
	sample_start_index = -1;
	filter.resonance = 0;
	filter.cutoff = 255;
	filter.envelope_cutoff = -1;
	filter.final_cutoff = 255;
	instrument_index = 255;
	sample_index = 255;
	random_volume_variation = 100;
	slave_voice_index = 255;
	// 255 matches no case in the effect switches, so an idle channel runs no effect.
	command = 255;
	volcol_command = 255;
	volcol_parameter = 255;
	last_note_time_usec = -1;
}

// Rewinds to order 0, row 0 and reloads mix settings and clock from the song. play_mode and
// reached_end are left to the callers.
void ZPPlayer::reset() {
	if (!song || !mixer) {
		return;
	}
	for (int i = 0; i < voice_count; i++) {
		voice[i].reset();
		mixer->stop_voice(i);
	}
	for (int i = 0; i < ZPPattern::WIDTH; i++) {
		Channel_Control &c = channel[i];
		c.reset();
		c.channel_volume = uint16_t(song->get_channel_volume(i));
		// Scales 0..64 to 0..255: 32 becomes 127 and 64 becomes 255. Surround is the marker 512,
		// outside that range.
		c.channel_panning = int16_t(song->is_channel_surround(i) ? 512 : song->get_channel_pan(i) * 255 / 64);
		c.chorus_send = uint16_t(song->get_channel_chorus(i) * 255 / 64);
		c.reverb_send = uint16_t(song->get_channel_reverb(i) * 255 / 64);
	}
	speed = song->get_speed();
	tempo = song->get_tempo();
	global_volume = song->get_global_volume();
	current_order = 0;
	current_pattern = 0;
	current_row = 0;
	forced_next_order = -1;
	// A full count makes the next handle_tick read a row at once; with nothing playing it also
	// keeps the effect pass idle.
	tick_counter = speed;
	loop_jump_done = false;
	time_usec = 0;
}

// -1 means not given, and a given pattern wins over an order. The position is written after reset,
// which would otherwise zero it. A p_row past the pattern's end becomes row 0 in handle_tick.
void ZPPlayer::play_start(int p_pattern, int p_order, int p_row) {
	if (play_mode != PLAY_NOTHING) {
		play_stop();
	}
	reset();
	if (p_pattern != -1) {
		play_mode = PLAY_PATTERN;
		current_pattern = p_pattern;
		current_row = p_row != -1 ? p_row : 0;
		reached_end = false;
		return;
	}
	// The search looks past the order it is given, so a start at order 3 passes 2, and order 0
	// passes -1, the same as no order at all.
	const int order = get_song_next_order_idx(song, p_order != -1 ? p_order - 1 : -1);
	if (order == -1) {
		reached_end = true;
		return;
	}
	current_order = order;
	play_mode = PLAY_SONG;
	current_pattern = song->get_order(order);
	current_row = p_row != -1 ? p_row : 0;
	reached_end = false;
}

void ZPPlayer::play_start_pattern(int p_pattern) {
	play_start(p_pattern, -1, -1);
}

void ZPPlayer::play_start_song() {
	play_start(-1, -1, -1);
}

void ZPPlayer::play_start_song_from_order(int p_order) {
	play_start(-1, p_order, -1);
}

void ZPPlayer::play_start_song_from_order_and_row(int p_order, int p_row) {
	play_start(-1, p_order, p_row);
}

void ZPPlayer::play_stop() {
	for (int i = 0; i < voice_count; i++) {
		voice[i].reset();
		mixer->stop_voice(i);
	}
	for (Channel_Control &c : channel) {
		c.reset();
	}
	play_mode = PLAY_NOTHING;
	reset();
}

void ZPPlayer::play_note(int p_channel, ZPNote p_note, bool p_reserve) {
	if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {
		PRINT_ERROR("Index p_channel out of size (64).");
		return;
	}
	// While nothing plays, the counter runs on past speed and pre_process_effects skips the
	// effects. Zeroing it gives this cell's effects one row's worth of ticks.
	if (play_mode == PLAY_NOTHING) {
		tick_counter = 0;
	}
	channel[p_channel].reserved = p_reserve;
	process_note(p_channel, p_note);
}

void ZPPlayer::goto_next_order() {
	if (play_mode != PLAY_SONG) {
		return;
	}
	current_row = 0;
	const int next = get_song_next_order_idx(song, current_order);
	if (next == -1) {
		reset();
	} else {
		current_order = next;
	}
	current_pattern = song->get_order(current_order);
}

// Finds the previous order by walking forward until the next one is the current order. If orders
// 0, 1 and 3 play in a circle, the walk from 3 goes to 0, then to 1, whose next is 3, so 1 is
// taken.
void ZPPlayer::goto_previous_order() {
	if (play_mode != PLAY_SONG) {
		return;
	}
	current_row = 0;
	int pos = current_order;
	for (int guard = 0; guard <= ZPSong::MAX_ORDERS; guard++) {
		const int next = get_song_next_order_idx(song, pos);
		if (next == -1) {
			reset();
			break;
		}
		if (next == current_order) {
			current_order = pos;
			break;
		}
		pos = next;
	}
	current_pattern = song->get_order(current_order);
}

void ZPPlayer::set_virtual_channels(int p_amount) {
	if (p_amount > 0 && p_amount <= mixer->get_total_voice_count() && p_amount <= MAX_VOICES) {
		voice_count = p_amount;
	}
}

void ZPPlayer::set_channel_global_volume(int p_channel, int p_volume) {
	if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {
		PRINT_ERROR("Index p_channel out of size (64).");
		return;
	}
	channel[p_channel].channel_global_volume = uint16_t(p_volume < 0 ? 0 : (p_volume > 255 ? 255 : p_volume));
}

int ZPPlayer::get_channel_global_volume(int p_channel) const {
	if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {
		PRINT_ERROR("Index p_channel out of size (64).");
		return -1;
	}
	return channel[p_channel].channel_global_volume;
}

int64_t ZPPlayer::get_channel_last_note_time_usec(int p_channel) const {
	if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {
		PRINT_ERROR("Index p_channel out of size (64).");
		return -1;
	}
	return channel[p_channel].last_note_time_usec;
}

int32_t ZPPlayer::get_random() {
	// The minimal standard generator, by Schrage's method.
	if (random_seed == 0) {
		random_seed = 719435623;
		return random_seed;
	}
	// Splitting the seed keeps the product within 32 bits: 16807 times the largest remainder,
	// 127772, is 2147464004. Seed 128364 gives k 1 and remainder 591, so the next value is 9932937
	// - 2836 = 9930101.
	const int32_t k = random_seed / 127773;
	int32_t next = 16807 * (random_seed - k * 127773) - 2836 * k;
	if (next < 0) {
		next += 2147483647;
	}
	random_seed = next;
	return next;
}

int32_t ZPPlayer::get_sample_c5(const ZPSample *p_sample) const {
	ZPSampleManager *sm = ZPSampleManager::get_singleton();
	if (!p_sample || !sm || p_sample->get_sample_data().is_null()) {
		return 8363;
	}
	return sm->get_c5_freq(p_sample->get_sample_data());
}

// p_note2 is twice the note number. Linear mode uses it whole and ignores the C5 rate; logarithmic
// mode halves both, so 120 with 8363 is looked up as note 60 with 4181.
int32_t ZPPlayer::get_period(int p_note2, int p_c5freq) const {
	if (song->has_linear_slides()) {
		return ZPTables::get_linear_period(p_note2, 0);
	}
	// A C5 rate of 0 or 1 would halve to 0 and divide by zero.
	if (p_c5freq < 2) {
		p_c5freq = 8363;
	}
	return ZPTables::get_log_period(p_note2 >> 1, p_c5freq >> 1);
}

uint32_t ZPPlayer::get_frequency(int32_t p_period) const {
	return song->has_linear_slides() ? ZPTables::get_linear_frequency(p_period) : ZPTables::get_old_frequency(p_period);
}

void ZPPlayer::handle_tick() {
	if (!song || !mixer) {
		return;
	}
	if (tick_counter >= speed && play_mode != PLAY_NOTHING) {
		tick_counter = 0;
		// An order jump made by an effect on the previous row takes hold here, overriding any
		// advance made when that row was read.
		if (forced_next_order >= 0) {
			current_order = forced_next_order;
		}
		forced_next_order = -1;
		// Kept so that a pattern loop can return to this row's order and pattern after the code
		// below has moved on.
		row_start_order = current_order;
		row_start_pattern = current_pattern;
		row_start_forced_order = -1;
		row_start_loop_jump_done = loop_jump_done;
		loop_jump_done = false;

		ZPPattern *pattern = song->get_pattern(current_pattern);
		if (pattern && current_row >= pattern->get_length()) {
			current_row = 0;
		}
		if (pattern && current_row < 0) {
			current_row = 0;
		}
		if (pattern) {
			for (int i = 0; i < ZPPattern::WIDTH; i++) {
				process_note(i, pattern->get_note(uint8_t(i), uint16_t(current_row)));
			}
		}
		// Stepping before the effects run lets a jump or loop overwrite the new position.
		current_row++;
		// A missing pattern counts as finished, so a song moves on to its next order. In
		// PLAY_PATTERN the same pattern starts over at row 0.
		if (!pattern || current_row >= pattern->get_length()) {
			if (play_mode == PLAY_SONG) {
				const int next = get_song_next_order_idx(song, current_order);
				if (next == -1) {
					play_mode = PLAY_NOTHING;
					reset();
					reached_end = true;
				} else {
					current_pattern = song->get_order(next);
					// An order not after this one means the song has wrapped; that is reported,
					// but play continues.
					if (next <= current_order) {
						reached_end = true;
					}
					current_order = next;
				}
			}
			current_row = 0;
		}
	}
	pre_process_effects();
	process_NNAs();
	setup_voices();
	update_mixer();
	tick_counter++;
}

void ZPPlayer::process_tick() {
	handle_tick();
	// Microseconds per tick: tempo 125 gives 20000, or 50 ticks a second, so a row at speed 6
	// lasts 120 ms. Worked out after handle_tick, so a tempo change already counts for this
	// interval.
	const int32_t interval = 2500000 / (tempo > 0 ? tempo : 1);
	mixer->set_callback_interval(interval);
	time_usec += interval;
}

void ZPPlayer::callback_function(void *p_userdata) {
	static_cast<ZPPlayer *>(p_userdata)->process_tick();
}

ZPPlayer::ZPPlayer(ZPMixer *p_mixer, ZPSong *p_song) {
	for (Voice_Control &v : voice) {
		v.reset();
	}
	for (Channel_Control &c : channel) {
		c.channel_global_volume = 255;
		c.last_note_time_usec = -1;
	}
	song = p_song;
	mixer = p_mixer;
	reached_end = false;
	play_mode = PLAY_NOTHING;
	force_no_nna = false;
	force_external_vibratos = false;
	filters_enabled = true;
	random_seed = 128364;
	global_volume = 128;
	speed = 6;
	tempo = 125;
	tick_counter = 0;
	current_order = current_pattern = current_row = 0;
	forced_next_order = -1;
	loop_jump_done = false;
	row_start_order = row_start_pattern = 0;
	row_start_forced_order = -1;
	row_start_loop_jump_done = false;
	time_usec = 0;
	// p_mixer must not be null here. The count is set before reset, which walks that many voices.
	voice_count = mixer->get_total_voice_count();
	if (voice_count > MAX_VOICES) {
		voice_count = MAX_VOICES;
	}
	if (voice_count < 1) {
		voice_count = 1;
	}
	mixer->set_callback(&ZPPlayer::callback_function, this);
	reset();
}
