#pragma once

// The instrument model of a tracker module.
//
// - `ZPSample`: one sampled sound, its playing defaults and the handle of its
//   data in the sample manager; the sample owns the data (reset destroys it,
//   a copy duplicates it).
// - `ZPEnvelope`: a breakpoint curve over ticks. Invariants kept by every
//   editing operation: node 0 sits at tick 0; ticks rise strictly and never
//   exceed 9999; values lie within [min, max]; loop begin <= loop end and
//   sustain begin <= sustain end, naming existing nodes.
// - `ZPInstrument`: maps each of the 120 notes to a sample (255: none) and to
//   the note actually played, with three envelopes and the new-note rules.

#include <cstdint>

#include "drivers/zumel/zp_sample_manager.h"

class ZPSample {
public:
	enum VibratoType {
		VIBRATO_SINE,
		VIBRATO_RAMP_DOWN,
		VIBRATO_SQUARE,
		VIBRATO_RAMP_UP, // and any value above
	};

private:
	char name[26];
	uint8_t default_volume; // 0..64
	uint8_t global_volume;  // 0..64
	bool pan_enabled;
	uint8_t pan; // 0 left .. 64 right
	VibratoType vibrato_type;
	uint8_t vibrato_speed; // sweep increment per tick
	uint8_t vibrato_depth; // 0 turns the automatic vibrato off
	uint8_t vibrato_rate;  // waveform position increment per tick
	ZPSample_ID sample_data;

public:
	const char *get_name() const { return name; }
	void set_name(const char *p_name);
	uint8_t get_default_volume() const { return default_volume; }
	void set_default_volume(uint8_t p_volume) { default_volume = p_volume; }
	uint8_t get_global_volume() const { return global_volume; }
	void set_global_volume(uint8_t p_volume) { global_volume = p_volume; }
	bool is_pan_enabled() const { return pan_enabled; }
	void set_pan_enabled(bool p_enabled) { pan_enabled = p_enabled; }
	uint8_t get_pan() const { return pan; }
	void set_pan(uint8_t p_pan) { pan = p_pan; }
	VibratoType get_vibrato_type() const { return vibrato_type; }
	void set_vibrato_type(VibratoType p_type) { vibrato_type = p_type; }
	uint8_t get_vibrato_speed() const { return vibrato_speed; }
	void set_vibrato_speed(uint8_t p_speed) { vibrato_speed = p_speed; }
	uint8_t get_vibrato_depth() const { return vibrato_depth; }
	void set_vibrato_depth(uint8_t p_depth) { vibrato_depth = p_depth; }
	uint8_t get_vibrato_rate() const { return vibrato_rate; }
	void set_vibrato_rate(uint8_t p_rate) { vibrato_rate = p_rate; }
	ZPSample_ID get_sample_data() const { return sample_data; }
	void set_sample_data(ZPSample_ID p_data) { sample_data = p_data; }

	void reset();
	void copy_from(const ZPSample &p_other);

	ZPSample();
	ZPSample(const ZPSample &p_other);
	ZPSample &operator=(const ZPSample &p_other);
	~ZPSample();
};

class ZPEnvelope {
public:
	enum {
		MAX_POINTS = 25,
		NO_POINT = -5000,
	};

	struct Point {
		uint16_t tick_offset;
		int16_t value;
	};

private:
	Point node[MAX_POINTS];
	int8_t node_count = 0;
	bool on = false;
	bool carry = false;
	bool loop_on = false;
	uint8_t loop_begin_node = 0;
	uint8_t loop_end_node = 0;
	bool sustain_loop_on = false;
	uint8_t sustain_loop_begin_node = 0;
	uint8_t sustain_loop_end_node = 0;
	int8_t max_value = 0;
	int8_t min_value = 0;

public:
	// Inserts a node; its index, or -1 when full or the tick is taken.
	int add_position(int p_pos, int p_value, bool p_move_loops = true);
	void set_position(int p_node, int p_pos, int p_value);
	void del_position(int p_node);
	int get_height_at_pos(int p_pos) const;
	float get_interp_height_at_pos(float p_pos) const;
	// An index outside the nodes yields the last node.
	const Point &get_node(int p_idx) const;
	int get_node_count() const { return node_count; }

	void set_loop_begin(int p_node);
	void set_loop_end(int p_node);
	void set_sustain_loop_begin(int p_node);
	void set_sustain_loop_end(int p_node);
	int get_loop_begin() const { return loop_begin_node; }
	int get_loop_end() const { return loop_end_node; }
	int get_sustain_loop_begin() const { return sustain_loop_begin_node; }
	int get_sustain_loop_end() const { return sustain_loop_end_node; }
	void set_loop_enabled(bool p_enabled) { loop_on = p_enabled; }
	bool is_loop_enabled() const { return loop_on; }
	void set_sustain_loop_enabled(bool p_enabled) { sustain_loop_on = p_enabled; }
	bool is_sustain_loop_enabled() const { return sustain_loop_on; }
	void set_enabled(bool p_enabled) { on = p_enabled; }
	bool is_enabled() const { return on; }
	void set_carry_enabled(bool p_enabled) { carry = p_enabled; }
	bool is_carry_enabled() const { return carry; }
	void set_max(int8_t p_max) { max_value = p_max; }
	int8_t get_max() const { return max_value; }
	void set_min(int8_t p_min) { min_value = p_min; }
	int8_t get_min() const { return min_value; }

	// Clears nodes, flags and loops; leaves min and max alone.
	void reset();

	ZPEnvelope() { reset(); }
};

class ZPInstrument {
public:
	enum NNA_Type {
		NNA_NOTE_CUT,
		NNA_NOTE_CONTINUE,
		NNA_NOTE_OFF,
		NNA_NOTE_FADE,
	};
	enum DC_Type {
		DCT_DISABLED,
		DCT_NOTE,
		DCT_SAMPLE,
		DCT_INSTRUMENT,
	};
	enum DC_Action {
		DCA_NOTE_CUT,
		DCA_NOTE_OFF,
		DCA_NOTE_FADE,
	};
	enum EnvelopeType {
		ENVELOPE_VOLUME,
		ENVELOPE_PAN,
		ENVELOPE_PITCH_FILTER,
	};
	enum {
		MAX_NOTES = 120,
		MAX_VOLUME = 128,
		MAX_FADEOUT = 256,
		MAX_PAN = 128,
		MAX_VOLUME_RANDOM = 100,
		MAX_PAN_RANDOM = 64,
		MAX_FILTER_CUTOFF = 127,
		MAX_FILTER_RESONANCE = 127,
	};

private:
	uint8_t sample_number[MAX_NOTES]; // 0..98, or 255 for none
	uint8_t note_number[MAX_NOTES];   // the note played, 0..119
	NNA_Type NNA_type;
	DC_Type DC_type;
	DC_Action DC_action;

	ZPEnvelope volume_envelope;      // 0..64
	uint8_t volume_global_amount;    // 0..128
	uint16_t volume_fadeout;         // 0..256
	uint8_t volume_random_variation; // percent

	ZPEnvelope pan_envelope; // -32..32
	bool pan_default_enabled;
	uint8_t pan_default_amount;   // 0..64 as the player reads it
	int8_t pan_pitch_separation;  // -32..32
	uint8_t pan_pitch_center;     // a note
	uint8_t pan_random_variation; // 0..64

	ZPEnvelope pitch_envelope; // -32..32
	bool pitch_use_as_filter;
	bool default_cutoff_on;
	uint8_t filter_default_cutoff; // 0..127
	bool default_resonance_on;
	uint8_t filter_default_resonance; // 0..127

	char name[26];

public:
	const char *get_name() const { return name; }
	void set_name(const char *p_name);

	void set_sample_number(uint8_t p_note, uint8_t p_sample_id);
	uint8_t get_sample_number(uint8_t p_note) const;
	void set_note_number(uint8_t p_note, uint8_t p_note_id);
	uint8_t get_note_number(uint8_t p_note) const;

	void set_NNA_type(NNA_Type p_type) { NNA_type = p_type; }
	NNA_Type get_NNA_type() const { return NNA_type; }
	void set_DC_type(DC_Type p_type) { DC_type = p_type; }
	DC_Type get_DC_type() const { return DC_type; }
	void set_DC_action(DC_Action p_action) { DC_action = p_action; }
	DC_Action get_DC_action() const { return DC_action; }

	void set_volume_global_amount(uint8_t p_amount);
	uint8_t get_volume_global_amount() const { return volume_global_amount; }
	void set_volume_fadeout(uint16_t p_amount);
	uint16_t get_volume_fadeout() const { return volume_fadeout; }
	void set_volume_random_variation(uint8_t p_amount);
	uint8_t get_volume_random_variation() const { return volume_random_variation; }

	void set_pan_default_amount(uint8_t p_amount);
	uint8_t get_pan_default_amount() const { return pan_default_amount; }
	void set_pan_default_enabled(bool p_enabled) { pan_default_enabled = p_enabled; }
	bool is_pan_default_enabled() const { return pan_default_enabled; }
	void set_pan_pitch_separation(int8_t p_amount);
	int8_t get_pan_pitch_separation() const { return pan_pitch_separation; }
	void set_pan_pitch_center(uint8_t p_amount);
	uint8_t get_pan_pitch_center() const { return pan_pitch_center; }
	void set_pan_random_variation(uint8_t p_amount);
	uint8_t get_pan_random_variation() const { return pan_random_variation; }

	void set_pitch_use_as_filter(bool p_enabled) { pitch_use_as_filter = p_enabled; }
	bool is_pitch_use_as_filter() const { return pitch_use_as_filter; }
	void set_filter_use_default_cutoff(bool p_enabled) { default_cutoff_on = p_enabled; }
	bool filter_use_default_cutoff() const { return default_cutoff_on; }
	void set_filter_default_cutoff(uint8_t p_amount);
	uint8_t get_filter_default_cutoff() const { return filter_default_cutoff; }
	void set_filter_use_default_resonance(bool p_enabled) { default_resonance_on = p_enabled; }
	bool filter_use_default_resonance() const { return default_resonance_on; }
	void set_filter_default_resonance(uint8_t p_amount);
	uint8_t get_filter_default_resonance() const { return filter_default_resonance; }

	ZPEnvelope *get_volume_envelope() { return &volume_envelope; }
	ZPEnvelope *get_pan_envelope() { return &pan_envelope; }
	ZPEnvelope *get_pitch_filter_envelope() { return &pitch_envelope; }
	const ZPEnvelope *get_volume_envelope() const { return &volume_envelope; }
	const ZPEnvelope *get_pan_envelope() const { return &pan_envelope; }
	const ZPEnvelope *get_pitch_filter_envelope() const { return &pitch_envelope; }

	void reset();
	bool is_empty() const;

	ZPInstrument();
};
