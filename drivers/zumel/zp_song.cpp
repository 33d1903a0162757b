/*
 * Gives checked access to a song's settings and arrays, resets it by groups, and edits across
 * patterns, instruments and samples. A cell's instrument number names an instrument or, while
 * use_instruments is off, a sample directly, and several utilities branch on that. Those that look
 * at cells share zp_for_each_note, which skips empty patterns. The clean-ups depend on what
 * earlier ones leave: orders decide which patterns are used, and the cells of the remaining
 * patterns decide which instruments and samples are.
 */
#include "drivers/zumel/zp_song.h"

#include <cstdio>
#include <cstring>

#include "core/error_macros.h"

// Tests 200 positions starting one past p_order_idx, so the start itself comes last and a song
// with a single playable entry gets that entry again. From 205 the first position tested is 6.
int get_song_next_order_idx(const ZPSong *p_song, int p_order_idx) {
	if (!p_song) {
		return -1;
	}
	// A start past the list (an order jump of 200 or more) wraps like any
	// other position; get_order is never asked past 199.
	int pos = p_order_idx < 0 ? ZPSong::MAX_ORDERS - 1 : p_order_idx % ZPSong::MAX_ORDERS;
	for (int i = 0; i < ZPSong::MAX_ORDERS; i++) {
		pos = (pos + 1) % ZPSong::MAX_ORDERS;
		if (p_song->get_order(pos) < ZPSong::MAX_PATTERNS) {
			return pos;
		}
	}
	return -1;
}

void ZPSong::set_name(const char *p_name) {
	// Clearing first and copying at most 25 characters leaves a terminating zero however long the
	// name is.
	memset(variables.name, 0, MAX_SONG_NAME);
	if (p_name) {
		strncpy(variables.name, p_name, MAX_SONG_NAME - 1);
	}
}

void ZPSong::set_message(const char *p_message) {
	memset(variables.message, 0, MAX_MESSAGE_LEN);
	if (p_message) {
		strncpy(variables.message, p_message, MAX_MESSAGE_LEN - 1);
	}
}

void ZPSong::set_speed(int p_speed) {
	if (p_speed < MIN_SPEED) {
		PRINT_ERROR("Condition ' p_speed<MIN_SPEED ' is true.");
		return;
	}
	if (p_speed > MAX_SPEED) {
		PRINT_ERROR("Condition ' p_speed>MAX_SPEED ' is true.");
		return;
	}
	initial_variables.speed = p_speed;
}

void ZPSong::set_tempo(int p_tempo) {
	if (p_tempo < MIN_TEMPO) {
		PRINT_ERROR("Condition ' p_tempo<MIN_TEMPO ' is true.");
		return;
	}
	if (p_tempo > MAX_TEMPO) {
		PRINT_ERROR("Condition ' p_tempo>MAX_TEMPO ' is true.");
		return;
	}
	initial_variables.tempo = p_tempo;
}

// The four 0..64 channel values share one checked store and one checked read.
#define ZP_CHANNEL_ACCESSORS(m_set, m_get, m_field, m_message)              \
	void ZPSong::m_set(int p_channel, int p_value) {                        \
		if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {               \
			PRINT_ERROR("Index p_channel out of size (ZPPattern::WIDTH)."); \
			return;                                                         \
		}                                                                   \
		if (uint32_t(p_value) > 64) {                                       \
			PRINT_ERROR(m_message);                                         \
			return;                                                         \
		}                                                                   \
		initial_variables.channel[p_channel].m_field = p_value;             \
	}                                                                       \
	int ZPSong::m_get(int p_channel) const {                                \
		if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {               \
			PRINT_ERROR("Index p_channel out of size (ZPPattern::WIDTH)."); \
			return -1;                                                      \
		}                                                                   \
		return initial_variables.channel[p_channel].m_field;                \
	}

// The cast to uint32_t lets one comparison catch both ends: -1 becomes 4294967295, which is above
// 64. The reader answers a bad channel with -1, outside the accepted range.
ZP_CHANNEL_ACCESSORS(set_channel_pan, get_channel_pan, pan, "Index p_pan out of size (CHANNEL_MAX_PAN+1).")
ZP_CHANNEL_ACCESSORS(set_channel_volume, get_channel_volume, volume, "Index p_volume out of size (CHANNEL_MAX_VOLUME+1).")
ZP_CHANNEL_ACCESSORS(set_channel_chorus, get_channel_chorus, chorus, "Index p_chorus out of size (CHANNEL_MAX_CHORUS+1).")
ZP_CHANNEL_ACCESSORS(set_channel_reverb, get_channel_reverb, reverb, "Index p_reverb out of size (CHANNEL_MAX_REVERB+1).")
#undef ZP_CHANNEL_ACCESSORS

#define ZP_CHANNEL_FLAG(m_set, m_get, m_field)                              \
	void ZPSong::m_set(int p_channel, bool p_value) {                       \
		if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {               \
			PRINT_ERROR("Index p_channel out of size (ZPPattern::WIDTH)."); \
			return;                                                         \
		}                                                                   \
		initial_variables.channel[p_channel].m_field = p_value;             \
	}                                                                       \
	bool ZPSong::m_get(int p_channel) const {                               \
		if (p_channel < 0 || p_channel >= ZPPattern::WIDTH) {               \
			PRINT_ERROR("Index p_channel out of size (ZPPattern::WIDTH)."); \
			return false;                                                   \
		}                                                                   \
		return initial_variables.channel[p_channel].m_field;                \
	}

ZP_CHANNEL_FLAG(set_channel_surround, is_channel_surround, surround)
ZP_CHANNEL_FLAG(set_channel_mute, is_channel_mute, mute)
#undef ZP_CHANNEL_FLAG

ZPPattern *ZPSong::get_pattern(int p_pattern) {
	// The pointer leads into the song's own array, so it holds only as long as the song does. A
	// bad index gives null.
	if (p_pattern < 0 || p_pattern >= MAX_PATTERNS) {
		PRINT_ERROR("Index p_pattern out of size (MAX_PATTERNS).");
		return nullptr;
	}
	return &pattern[p_pattern];
}

ZPSample *ZPSong::get_sample(int p_sample) {
	if (p_sample < 0 || p_sample >= MAX_SAMPLES) {
		PRINT_ERROR("Index p_sample out of size (MAX_SAMPLES).");
		return nullptr;
	}
	return &sample[p_sample];
}

ZPInstrument *ZPSong::get_instrument(int p_instrument) {
	if (p_instrument < 0 || p_instrument >= MAX_INSTRUMENTS) {
		PRINT_ERROR("Index p_instrument out of size (MAX_INSTRUMENTS).");
		return nullptr;
	}
	return &instrument[p_instrument];
}

int ZPSong::get_order(int p_position) const {
	if (p_position < 0 || p_position >= MAX_ORDERS) {
		PRINT_ERROR("Index p_order out of size (MAX_ORDERS).");
		// Answering ORDER_END lets a caller treat a position outside the list as one that holds no
		// pattern.
		return ORDER_END;
	}
	return order[p_position];
}

void ZPSong::set_order(int p_position, int p_order) {
	if (p_position < 0 || p_position >= MAX_ORDERS) {
		PRINT_ERROR("Index p_order out of size (MAX_ORDERS).");
		return;
	}
	order[p_position] = uint8_t(p_order);
}

// Each flag clears its own group, with two ties: the order list goes with the patterns, and
// use_instruments is switched off only when variables and instruments are both cleared.
void ZPSong::reset(bool p_clear_patterns, bool p_clear_samples, bool p_clear_instruments, bool p_clear_variables) {
	if (p_clear_variables) {
		memset(variables.name, 0, MAX_SONG_NAME);
		memset(variables.message, 0, MAX_MESSAGE_LEN);
		variables.row_highlight_minor = 4;
		variables.row_highlight_major = 16;
		variables.mixing_volume = 48;
		variables.stereo_separation = 128;
		variables.use_stereo = true;
		if (p_clear_instruments) {
			variables.use_instruments = false;
		}
		variables.use_linear_slides = true;
		variables.old_effects = false;
		initial_variables.global_volume = 128;
		initial_variables.speed = 6;
		initial_variables.tempo = 125;
		for (Initial_Variables::Channel_State &c : initial_variables.channel) {
			c.pan = 32;
			c.volume = CHANNEL_MAX_VOLUME;
			c.surround = false;
			c.mute = false;
			c.chorus = 0;
			c.reverb = 0;
		}
		effects.reverb_mode = REVERB_MODE_ROOM;
		effects.chorus.delay_ms = 6;
		effects.chorus.separation_ms = 3;
		effects.chorus.depth_ms10 = 6;
		effects.chorus.speed_hz10 = 5;
	}
	if (p_clear_samples) {
		for (ZPSample &s : sample) {
			s.reset();
		}
	}
	if (p_clear_instruments) {
		for (ZPInstrument &i : instrument) {
			i.reset();
		}
	}
	if (p_clear_patterns) {
		for (ZPPattern &p : pattern) {
			p.clear();
		}
		memset(order, ORDER_END, sizeof(order));
	}
}

// ------------------------------------------------------------ utilities

static bool zp_sample_has_data(const ZPSample &p_sample) {
	return !p_sample.get_sample_data().is_null();
}

// Calls p_visit for every note of every non-empty pattern.
template <class F>
static void zp_for_each_note(ZPPattern *p_patterns, F p_visit) {
	for (int p = 0; p < ZPSong::MAX_PATTERNS; p++) {
		ZPPattern &pat = p_patterns[p];
		if (pat.is_empty()) {
			continue;
		}
		for (int r = 0; r < pat.get_length(); r++) {
			for (int c = 0; c < ZPPattern::WIDTH; c++) {
				// The visitor gets the position instead of the note, so that it can write the cell
				// back.
				p_visit(pat, uint8_t(c), uint16_t(r));
			}
		}
	}
}

// Finds the samples through the instrument's map, so the instrument itself is reset last. A sample
// shared with another instrument is reset as well.
void ZPSong::clear_instrument_with_samples(int p_instrument) {
	ZPInstrument *ins = get_instrument(p_instrument);
	if (!ins) {
		return;
	}
	for (int n = 0; n < ZPNote::NOTES; n++) {
		const uint8_t s = ins->get_sample_number(uint8_t(n));
		if (s < MAX_SAMPLES && zp_sample_has_data(sample[s])) {
			sample[s].reset();
		}
	}
	ins->reset();
}

// Takes the first empty instrument and points all its notes at the sample, unshifted. Nothing
// happens if no instrument is empty or the song works with samples only.
void ZPSong::make_instrument_from_sample(int p_sample) {
	if (!has_instruments()) {
		return;
	}
	if (p_sample < 0 || p_sample >= MAX_SAMPLES) {
		PRINT_ERROR("Condition ' !get_sample( p_sample ) ' is true.");
		return;
	}
	for (ZPInstrument &ins : instrument) {
		if (!ins.is_empty()) {
			continue;
		}
		for (int n = 0; n < ZPNote::NOTES; n++) {
			ins.set_sample_number(uint8_t(n), uint8_t(p_sample));
			ins.set_note_number(uint8_t(n), uint8_t(n));
		}
		ins.set_name(sample[p_sample].get_name());
		return;
	}
}

// Gives instrument i sample i, so numbers already in the patterns go on naming the same sample.
// Whatever the instruments held is overwritten, and turning use_instruments on is left to the
// caller.
void ZPSong::make_instruments_from_samples() {
	for (int i = 0; i < MAX_SAMPLES; i++) {
		instrument[i].reset();
		instrument[i].set_name(sample[i].get_name());
		if (zp_sample_has_data(sample[i])) {
			for (int n = 0; n < ZPNote::NOTES; n++) {
				instrument[i].set_sample_number(uint8_t(n), uint8_t(i));
			}
		}
	}
}

// Splits one instrument into one copy per sample and renumbers the notes that used it. If notes
// below 60 play sample 7 and the others sample 8, and the copies land in slots 10 and 11, then
// remap[7] is 10, remap[8] is 11, and a cell with note 62 changes from p_instrument to 11.
void ZPSong::separate_in_one_sample_instruments(int p_instrument) {
	if (!variables.use_instruments) {
		PRINT_ERROR("Condition ' !variables.use_instruments ' is true.");
		return;
	}
	if (p_instrument < 0 || p_instrument >= MAX_INSTRUMENTS) {
		PRINT_ERROR("Index p_instrument out of size (MAX_INSTRUMENTS).");
		return;
	}
	uint8_t remap[MAX_SAMPLES];
	memset(remap, 255, sizeof(remap));
	int remapped = 0;
	ZPInstrument &src = instrument[p_instrument];
	for (int k = 0; k < ZPNote::NOTES; k++) {
		const uint8_t sn = src.get_sample_number(uint8_t(k));
		if (sn >= MAX_SAMPLES || !zp_sample_has_data(sample[sn])) {
			continue;
		}
		printf("sample %i\n", sn);
		if (remap[sn] != 255) {
			printf("already mapped to %i\n", remap[sn]);
			continue;
		}
		printf("isn't remapped\n");
		int e = -1;
		for (int i = 0; i < MAX_INSTRUMENTS; i++) {
			if (instrument[i].is_empty()) {
				e = i;
				break;
			}
		}
		if (e < 0) {
			PRINT_ERROR("Condition ' remap[sn]==-1 ' is true.");
			return;
		}
		printf("map to %i\n", e);
		// Copying the whole source first carries over its other settings; only the two maps are
		// then replaced.
		instrument[e] = src;
		for (int n = 0; n < ZPNote::NOTES; n++) {
			instrument[e].set_note_number(uint8_t(n), uint8_t(n));
			instrument[e].set_sample_number(uint8_t(n), sn);
		}
		remap[sn] = uint8_t(e);
		remapped++;
	}
	printf("remapped %i\n", remapped);
	// With fewer than two samples there is nothing to split, so the copy, if one was made, is
	// undone and the cells stay as they are.
	if (remapped < 2) {
		for (int s = 0; s < MAX_SAMPLES; s++) {
			if (remap[s] != 255) {
				instrument[remap[s]].reset();
			}
		}
		return;
	}
	zp_for_each_note(pattern, [&](ZPPattern &p_pat, uint8_t p_c, uint16_t p_r) {
		ZPNote n = p_pat.get_note(p_c, p_r);
		if (n.note >= ZPNote::NOTES || n.instrument != p_instrument) {
			return;
		}
		const uint8_t sn = src.get_sample_number(n.note);
		const uint8_t to = sn < MAX_SAMPLES ? remap[sn] : 255;
		// The note has no sample with data behind it, so the whole cell is replaced, volume and
		// command included.
		if (to == 255) {
			n = ZPNote();
		} else {
			n.instrument = to;
		}
		p_pat.set_note(p_c, p_r, n);
	});
	// This comes last because the cells above are renumbered through the source's sample map.
	src.reset();
}

// Every order entry counts, even one behind an ORDER_END, so run cleanup_unused_orders first if
// those should not keep a pattern.
void ZPSong::cleanup_unused_patterns() {
	bool used[MAX_PATTERNS] = {};
	for (uint8_t o : order) {
		if (o < MAX_PATTERNS) {
			used[o] = true;
		}
	}
	for (int i = 0; i < MAX_PATTERNS; i++) {
		if (!used[i] && !pattern[i].is_empty()) {
			pattern[i].clear();
		}
	}
}

void ZPSong::cleanup_unused_instruments() {
	if (!has_instruments()) {
		return;
	}
	bool used[MAX_INSTRUMENTS] = {};
	zp_for_each_note(pattern, [&](ZPPattern &p_pat, uint8_t p_c, uint16_t p_r) {
		// A number keeps its instrument even in a cell without a note, and also in a pattern that
		// no order names.
		const uint8_t i = p_pat.get_note(p_c, p_r).instrument;
		if (i < MAX_INSTRUMENTS) {
			used[i] = true;
		}
	});
	for (int i = 0; i < MAX_INSTRUMENTS; i++) {
		if (!used[i]) {
			instrument[i].reset();
		}
	}
}

// With instruments, every sample in the map of a used instrument is kept, not just those of the
// notes that occur. Without them the number is the sample index itself, which fits used[] because
// both limits are 99.
void ZPSong::cleanup_unused_samples() {
	bool used[MAX_SAMPLES] = {};
	zp_for_each_note(pattern, [&](ZPPattern &p_pat, uint8_t p_c, uint16_t p_r) {
		const uint8_t i = p_pat.get_note(p_c, p_r).instrument;
		if (i >= MAX_INSTRUMENTS) {
			return;
		}
		if (!has_instruments()) {
			used[i] = true;
			return;
		}
		for (int n = 0; n < ZPNote::NOTES; n++) {
			const uint8_t s = instrument[i].get_sample_number(uint8_t(n));
			if (s < MAX_SAMPLES) {
				used[s] = true;
			}
		}
	});
	for (int i = 0; i < MAX_SAMPLES; i++) {
		if (!used[i]) {
			sample[i].reset();
		}
	}
}

// Drops everything after the first ORDER_END: 0, 1, 255, 5 becomes 0, 1, 255, 255. Playback steps
// over a 255, so this can take away entries it would have reached. An ORDER_SKIP does not count as
// an end.
void ZPSong::cleanup_unused_orders() {
	bool ended = false;
	for (uint8_t &o : order) {
		if (o == ORDER_END) {
			ended = true;
		}
		if (ended) {
			o = ORDER_END;
		}
	}
}

// With both flags off, new notes start from the channel's pan.
void ZPSong::clear_all_default_pan() {
	for (ZPInstrument &i : instrument) {
		i.set_pan_default_enabled(false);
	}
	for (ZPSample &s : sample) {
		s.set_pan_enabled(false);
	}
}

void ZPSong::clear_all_default_vol() {
	for (ZPSample &s : sample) {
		s.set_default_volume(64);
	}
	for (ZPInstrument &i : instrument) {
		i.set_volume_global_amount(128);
	}
}

// Gaps are included: 0, 255, 3 followed only by 255 gives 3. A skip mark counts as used.
int ZPSong::get_order_in_use_count() const {
	for (int i = MAX_ORDERS - 1; i >= 0; i--) {
		if (order[i] != ORDER_END) {
			return i + 1;
		}
	}
	return 0;
}

int ZPSong::get_pattern_in_use_count() const {
	for (int i = MAX_PATTERNS - 1; i >= 0; i--) {
		if (!pattern[i].is_empty()) {
			return i + 1;
		}
	}
	return 0;
}

// An instrument counts once some note maps to a sample that has data; a name alone is not enough.
int ZPSong::get_instrument_in_use_count() const {
	for (int i = MAX_INSTRUMENTS - 1; i >= 0; i--) {
		for (int n = 0; n < ZPNote::NOTES; n++) {
			const uint8_t s = instrument[i].get_sample_number(uint8_t(n));
			if (s < MAX_SAMPLES && zp_sample_has_data(sample[s])) {
				return i + 1;
			}
		}
	}
	return 0;
}

int ZPSong::get_channels_in_use() const {
	int max_channel = 0;
	ZPSong *self = const_cast<ZPSong *>(this);
	zp_for_each_note(self->pattern, [&](ZPPattern &p_pat, uint8_t p_c, uint16_t p_r) {
		// The channel test comes first, so cells that can't raise the result aren't read. Entries
		// in channels 0 and 5 give 6.
		if (p_c + 1 > max_channel && !p_pat.get_note(p_c, p_r).is_empty()) {
			max_channel = p_c + 1;
		}
	});
	return max_channel;
}

ZPSong::ZPSong() {
	// Set here because reset leaves this flag alone, and it would otherwise start undefined.
	variables.compatible_gxx = false;
	reset(true, true, true, true);
}

ZPSong::~ZPSong() {
	// Samples first (their data goes back to the manager), then patterns.
	for (ZPSample &s : sample) {
		s.reset();
	}
	for (ZPPattern &p : pattern) {
		p.clear();
	}
}
