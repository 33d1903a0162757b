/*
 * Holds a whole song by value and gives access to it: the arrays sit inside the object, and the
 * getters for patterns, samples and instruments hand out pointers into them. The inline setters
 * store what they are given, while speed, tempo and the channel settings are checked and keep
 * their old value on an error. The constructor runs reset for every group, so a new song starts
 * out empty with its defaults in place.
 */
#pragma once

// The in-memory tracker module: an order list, 200 patterns, 99 samples, 99
// instruments, the song-wide playback variables and 64 channel settings.
//
// Order entries 0..199 name a pattern; playback steps over every entry of
// 200 or more (254 marks a skip, 255 an unused entry or the end). Loaders
// fill the song before playback; the player reads it and, through scripted
// clones, writes pattern cells.

#include <cstdint>

#include "drivers/zumel/zp_instrument.h"
#include "drivers/zumel/zp_pattern.h"

class ZPSong {
public:
	enum {
		MAX_SONG_NAME = 26,
		MAX_MESSAGE_LEN = 8000,
		MAX_ORDERS = 200,
		// An order entry is a byte in which 254 and 255 are taken, so this limit can't grow past
		// 254.
		MAX_PATTERNS = 200,
		MAX_SAMPLES = 99,
		// Has to match MAX_SAMPLES: make_instruments_from_samples pairs the two by index, and
		// cleanup_unused_samples marks samples by a number checked against this limit.
		MAX_INSTRUMENTS = 99,
		// The setters for these four values compare with a literal 64 in ZP_CHANNEL_ACCESSORS, so
		// a change here needs the same change there.
		CHANNEL_MAX_PAN = 64,
		CHANNEL_MAX_VOLUME = 64,
		CHANNEL_MAX_CHORUS = 64,
		CHANNEL_MAX_REVERB = 64,
		MIN_TEMPO = 31,
		MAX_TEMPO = 255,
		MIN_SPEED = 1,
		MAX_SPEED = 255,
		// Only 255 is treated as unused by cleanup_unused_orders and the order count; for playback
		// both marks are just entries to step over.
		ORDER_SKIP = 254,
		ORDER_END = 255,
	};

	// The order matches ZPMixer::ReverbMode, so a value means the same mode in both; change the
	// two together.
	enum ReverbMode {
		REVERB_MODE_ROOM,
		REVERB_MODE_STUDIO_SMALL,
		REVERB_MODE_STUDIO_MEDIUM,
		REVERB_MODE_STUDIO_LARGE,
		REVERB_MODE_HALL,
		REVERB_MODE_SPACE_ECHO,
		REVERB_MODE_ECHO,
		REVERB_MODE_DELAY,
		REVERB_MODE_HALF_ECHO,
	};

private:
	// One byte per entry; reset fills the list with ORDER_END through memset, which relies on this
	// type.
	uint8_t order[MAX_ORDERS];
	ZPPattern pattern[MAX_PATTERNS];
	ZPSample sample[MAX_SAMPLES];
	ZPInstrument instrument[MAX_INSTRUMENTS];

	struct Song_Variables {
		char name[MAX_SONG_NAME];
		char message[MAX_MESSAGE_LEN];
		int row_highlight_minor; // 4
		int row_highlight_major; // 16
		int mixing_volume;       // 48
		int stereo_separation;   // 128
		bool use_stereo;         // true
		// Decides whether a cell's number names an instrument or a sample.
		bool use_instruments;    // false
		bool use_linear_slides;  // true
		bool old_effects;        // false
		bool compatible_gxx;     // left by reset; false after construction
	} variables;

	// reset restores these together with the song variables and the effects, under the single flag
	// p_clear_variables.
	struct Initial_Variables {
		int global_volume; // 128
		int speed;         // 6
		int tempo;         // 125
		struct Channel_State {
			// Counted in 0..64, unlike the player's 0..255.
			int pan;    // 0..64, 32
			int volume; // 0..64, 64
			bool surround;
			bool mute;
			int chorus; // 0..64
			int reverb; // 0..64
		} channel[ZPPattern::WIDTH];
	} initial_variables;

	struct Effects {
		ReverbMode reverb_mode;
		struct Chorus {
			int delay_ms;      // 6
			int separation_ms; // 3
			int depth_ms10;    // 6
			int speed_hz10;    // 5
		} chorus;
	} effects;

public:
	void set_name(const char *p_name);
	const char *get_name() const { return variables.name; }
	void set_message(const char *p_message);
	const char *get_message() const { return variables.message; }

	// The setters from here to set_compatible_gxx take any value without a check, so ranges are
	// the caller's to keep.
	void set_row_highlight_minor(int p_hl_minor) { variables.row_highlight_minor = p_hl_minor; }
	int get_row_highlight_minor() const { return variables.row_highlight_minor; }
	void set_row_highlight_major(int p_hl_major) { variables.row_highlight_major = p_hl_major; }
	int get_row_highlight_major() const { return variables.row_highlight_major; }
	void set_mixing_volume(int p_mix_volume) { variables.mixing_volume = p_mix_volume; }
	int get_mixing_volume() const { return variables.mixing_volume; }
	void set_global_volume(int p_volume) { initial_variables.global_volume = p_volume; }
	int get_global_volume() const { return initial_variables.global_volume; }
	void set_stereo_separation(int p_separation) { variables.stereo_separation = p_separation; }
	int get_stereo_separation() const { return variables.stereo_separation; }
	void set_stereo(bool p_stereo) { variables.use_stereo = p_stereo; }
	bool is_stereo() const { return variables.use_stereo; }
	// Changes only how numbers are read; the instruments themselves have to be filled separately,
	// for example by make_instruments_from_samples.
	void set_instruments(bool p_instruments) { variables.use_instruments = p_instruments; }
	bool has_instruments() const { return variables.use_instruments; }
	void set_linear_slides(bool p_linear_slides) { variables.use_linear_slides = p_linear_slides; }
	bool has_linear_slides() const { return variables.use_linear_slides; }
	void set_old_effects(bool p_old_effects) { variables.old_effects = p_old_effects; }
	bool has_old_effects() const { return variables.old_effects; }
	void set_compatible_gxx(bool p_compatible_gxx) { variables.compatible_gxx = p_compatible_gxx; }
	bool has_compatible_gxx() const { return variables.compatible_gxx; }

	void set_speed(int p_speed);
	int get_speed() const { return initial_variables.speed; }
	void set_tempo(int p_tempo);
	int get_tempo() const { return initial_variables.tempo; }

	// A channel outside the pattern width is reported: the setters then change nothing, the number
	// getters return -1 and the flag getters false.
	void set_channel_pan(int p_channel, int p_pan);
	int get_channel_pan(int p_channel) const;
	void set_channel_volume(int p_channel, int p_volume);
	int get_channel_volume(int p_channel) const;
	void set_channel_surround(int p_channel, bool p_surround);
	bool is_channel_surround(int p_channel) const;
	void set_channel_mute(int p_channel, bool p_mute);
	bool is_channel_mute(int p_channel) const;
	void set_channel_chorus(int p_channel, int p_chorus);
	int get_channel_chorus(int p_channel) const;
	void set_channel_reverb(int p_channel, int p_reverb);
	int get_channel_reverb(int p_channel) const;

	void set_reverb_mode(ReverbMode p_mode) { effects.reverb_mode = p_mode; }
	ReverbMode get_reverb_mode() const { return effects.reverb_mode; }
	void set_chorus_delay_ms(int p_amount) { effects.chorus.delay_ms = p_amount; }
	void set_chorus_separation_ms(int p_amount) { effects.chorus.separation_ms = p_amount; }
	void set_chorus_depth_ms10(int p_amount) { effects.chorus.depth_ms10 = p_amount; }
	void set_chorus_speed_hz10(int p_amount) { effects.chorus.speed_hz10 = p_amount; }
	int get_chorus_delay_ms() const { return effects.chorus.delay_ms; }
	int get_chorus_separation_ms() const { return effects.chorus.separation_ms; }
	int get_chorus_depth_ms10() const { return effects.chorus.depth_ms10; }
	int get_chorus_speed_hz10() const { return effects.chorus.speed_hz10; }

	ZPPattern *get_pattern(int p_pattern);
	ZPSample *get_sample(int p_sample);
	ZPInstrument *get_instrument(int p_instrument);
	// The const overloads borrow the checks of the non-const ones, which write nothing to the
	// song, so casting const away changes nothing.
	const ZPPattern *get_pattern(int p_pattern) const { return const_cast<ZPSong *>(this)->get_pattern(p_pattern); }
	const ZPSample *get_sample(int p_sample) const { return const_cast<ZPSong *>(this)->get_sample(p_sample); }
	const ZPInstrument *get_instrument(int p_instrument) const { return const_cast<ZPSong *>(this)->get_instrument(p_instrument); }

	int get_order(int p_position) const;
	void set_order(int p_position, int p_order);

	// Called without arguments it clears everything except compatible_gxx.
	void reset(bool p_clear_patterns = true, bool p_clear_samples = true, bool p_clear_instruments = true, bool p_clear_variables = true);

	// Editing utilities.
	void clear_instrument_with_samples(int p_instrument);
	void make_instrument_from_sample(int p_sample);
	void make_instruments_from_samples();
	// Reports an error unless use_instruments is on, where make_instrument_from_sample just
	// returns.
	void separate_in_one_sample_instruments(int p_instrument);
	// The clean-ups empty slots in place and never renumber, so the numbers left in cells and
	// orders keep their meaning.
	void cleanup_unused_patterns();
	void cleanup_unused_instruments();
	void cleanup_unused_samples();
	void cleanup_unused_orders();
	void clear_all_default_pan();
	void clear_all_default_vol();
	// Each of these counts is the highest index in use plus one, so unused slots below it are
	// included.
	int get_order_in_use_count() const;
	int get_pattern_in_use_count() const;
	int get_instrument_in_use_count() const;
	int get_channels_in_use() const;

	ZPSong();
	~ZPSong();
};

// The next order position after p_position holding a pattern (below 200),
// wrapping from 199 to 0; -1 when none does. -1 as a start begins at 0.
int get_song_next_order_idx(const ZPSong *p_song, int p_order_idx);
