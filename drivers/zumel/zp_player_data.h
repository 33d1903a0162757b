#pragma once

// The tracker player: plays a `ZPSong` through a `ZPMixer`.
//
// The mixer calls `callback_function` once per tick. A tick reads a row when
// the row's ticks are used up (`tick_counter` >= `speed`), runs the effects
// of every channel, applies the new-note actions, binds channels to voices
// and pushes each voice's volume, pan, frequency, filter and sends to the
// mixer. 64 channels (one per pattern column) say what should sound; up to
// 256 voices are what sounds: a voice released by a new-note action keeps
// sounding in the background on its own state.
//
// Units: note volumes 0..64, pans 0..255 (512 surround), periods in the
// song's period space (linear or logarithmic, see zp_tables.h), the voice's
// fade 0..1024. Every period that reaches the frequency conversion is clamped
// to 40..50000, so no shift or table index leaves its range.
//
// Files: zp_player_data.cpp (control and clock), zp_player_data_notes.cpp
// (cells, notes, volume column), zp_player_data_effects.cpp (effects),
// zp_player_data_filter.cpp (voices, envelopes, new-note actions, mixer).

#include <cstdint>

#include "drivers/zumel/zp_song.h"

class ZPPlayer {
public:
	enum PlayMode {
		PLAY_NOTHING,
		PLAY_PATTERN,
		PLAY_SONG,
	};

	enum {
		MAX_VOICES = 256,
	};

	enum Kick {
		KICK_NOTHING,
		KICK_NOTE,
		KICK_RESTART,
		KICK_ENVELOPE,
	};

	enum {
		END_NOTE_OFF = 1,
		END_NOTE_FADE = 2,
		END_NOTE_KILL = 4,
	};

	struct Filter_Control {
		int32_t resonance = 0;        // 0..255
		int32_t cutoff = 255;         // 0..255, 255 off
		int32_t envelope_cutoff = -1; // -1 none
		int32_t final_cutoff = 255;
		void process();
	};

	struct Channel_Control;

	struct Voice_Control {
		struct Envelope_Control {
			int32_t pos_index = 0;
			int32_t status = 0;
			int32_t value = 0;
			bool sustain_looping = false;
			bool looping = false;
			bool terminated = false;
			bool active = false;
			bool kill = false;
		};

		Filter_Control filter;
		uint16_t reverb_send;
		uint16_t chorus_send;
		ZPInstrument *instrument_ptr;
		ZPSample *sample_ptr;
		int32_t period;
		int32_t sample_start_index; // -1 means 0
		bool has_master_channel;
		int32_t master_channel_index;
		int32_t instrument_index;
		int32_t sample_index;
		uint8_t NNA_type;
		int32_t note_end_flags;
		uint16_t final_volume;   // 0..256
		uint8_t channel_volume;  // 0..64
		uint16_t fadeout_volume; // 0..1024
		int32_t total_volume;    // 0..512, as last sent
		uint8_t kick;
		uint8_t note;
		int16_t panning;
		Envelope_Control volume_envelope_ctrl;
		Envelope_Control panning_envelope_ctrl;
		Envelope_Control pitch_envelope_ctrl;
		uint16_t auto_vibrato_pos;
		uint16_t auto_vibrato_sweep_pos;
		Channel_Control *master_channel;
		uint16_t display_volume;

		void reset();
		void update_info_from_master_channel();
		void start_envelope(const ZPEnvelope *p_envelope, Envelope_Control *p_envelope_ctrl, const Envelope_Control *p_from_env);
		bool process_envelope(const ZPEnvelope *p_envelope, Envelope_Control *p_envelope_ctrl);

		Voice_Control() { reset(); }
	};

	struct Channel_Control {
		uint8_t note;
		uint8_t real_note; // the pattern note
		int32_t sample_start_index;
		uint8_t old_note;
		uint8_t kick;
		Filter_Control filter;
		uint16_t reverb_send;
		uint16_t chorus_send;
		int32_t note_end_flags;
		ZPInstrument *instrument_ptr;
		ZPSample *sample_ptr;
		uint8_t instrument_index;
		uint8_t sample_index;
		uint8_t NNA_type;
		uint8_t duplicate_check_type;
		uint8_t duplicate_check_action;
		bool volume_envelope_on;
		bool panning_envelope_on;
		bool pitch_envelope_on;
		bool period_touched;
		bool note_start;
		int16_t output_volume;
		int16_t note_volume;
		bool volume_touched;
		uint16_t random_volume_variation; // percent
		uint16_t channel_volume;          // 0..64
		uint16_t final_volume;            // 0..256
		uint16_t channel_global_volume;   // 0..255, kept by reset
		int32_t output_period;
		int16_t panning;
		int16_t channel_panning;
		uint16_t period;
		uint8_t note_delay;
		Voice_Control *slave_voice;
		Voice_Control::Envelope_Control volume_envelope_ctrl;
		Voice_Control::Envelope_Control panning_envelope_ctrl;
		Voice_Control::Envelope_Control pitch_envelope_ctrl;
		bool carry_valid;
		uint8_t slave_voice_index;
		uint8_t command;
		uint8_t parameter;
		uint8_t volcol_command;
		uint8_t volcol_parameter;

		// Effect state and parameter memories.
		uint8_t volcol_memory;
		int32_t sample_offset_low;
		int32_t sample_offset_high;
		uint8_t panbrello_type;
		uint8_t panbrello_position;
		uint8_t panbrello_speed;
		uint8_t panbrello_depth;
		uint8_t panbrello_memory;
		uint8_t arpeggio_memory;
		int32_t loop_start_row;
		int8_t loop_count;
		uint8_t vibrato_position;
		uint8_t vibrato_speed; // the command's speed * 4
		uint8_t vibrato_depth;
		uint8_t vibrato_type;
		uint8_t tremor_count;
		uint8_t tremor_memory;
		uint8_t tremolo_position;
		uint8_t tremolo_speed;
		uint8_t tremolo_depth;
		uint8_t tremolo_memory;
		uint8_t tremolo_type;
		uint8_t retrig_count;
		uint8_t retrig_interval;
		uint8_t retrig_volume_code;
		uint16_t portamento_target;
		uint8_t portamento_speed;
		uint8_t volume_slide_memory;
		uint8_t channel_volume_slide_memory;
		uint8_t global_volume_slide_memory;
		uint8_t pan_slide_memory;
		uint8_t pitch_slide_memory;
		uint8_t tempo_memory;
		uint8_t s_command_memory;
		uint8_t s_parameter_memory;

		int64_t last_note_time_usec; // -1 when no note yet
		bool reserved;

		// Zeroes the record but keeps the channel global volume.
		void reset();
		Channel_Control()
		    : channel_global_volume(255) { reset(); }
	};

private:
	ZPSong *song;
	ZPMixer *mixer;

	Voice_Control voice[MAX_VOICES];

	bool reached_end;
	uint8_t play_mode;
	bool filters_enabled;
	int32_t global_volume; // 0..128
	int32_t speed;
	int32_t tempo;
	int32_t tick_counter;

	Channel_Control channel[ZPPattern::WIDTH];

	int32_t voice_count;
	bool force_no_nna;
	bool force_external_vibratos;
	int32_t random_seed;

	int32_t current_order;
	int32_t current_pattern;
	int32_t current_row;
	int32_t forced_next_order;
	bool loop_jump_done;
	int32_t row_start_order;
	int32_t row_start_pattern;
	int32_t row_start_forced_order;
	bool row_start_loop_jump_done;
	int64_t time_usec;

	// Control and clock.
	void play_start(int p_pattern, int p_order, int p_row);
	void handle_tick();

	// Cells.
	void process_note(int p_track, ZPNote p_note);
	bool process_note_and_instrument(int p_track, int p_note, int p_instrument);
	bool process_new_instrument(int p_track, int p_instrument);
	void process_volume_column(int p_track, int p_volume);

	// Effects.
	void pre_process_effects();
	void run_effects(int p_track);
	void run_volume_column_effects(int p_track);
	void do_volume_slide(int p_track, int p_parameter);
	void do_pitch_slide_down(int p_track, uint8_t p_parameter);
	void do_pitch_slide_up(int p_track, uint8_t p_parameter);
	void do_pitch_slide_to_note(int p_track);
	void do_portamento(int p_track);
	void do_vibrato(int p_track, bool p_fine);
	void do_tremolo(int p_track);
	void do_tremor(int p_track);
	void do_arpegio(int p_track);
	void do_retrig(int p_track);
	void do_pan_slide(int p_track);
	void do_channel_volume_slide(int p_track);
	void do_global_volume_slide(int p_track);
	void do_panbrello(int p_track);
	void do_effect_S(int p_track);
	void do_order_jump(int p_next_order, int p_row);

	// Voices.
	void process_NNAs();
	void setup_voices();
	void update_mixer();
	int find_empty_voice();

	int32_t get_period(int p_note2, int p_c5freq) const;
	uint32_t get_frequency(int32_t p_period) const;
	int32_t get_sample_c5(const ZPSample *p_sample) const;
	int32_t get_random();

public:
	static const uint8_t vibrato_table[32];
	static const int8_t panbrello_table[256];
	static const int8_t auto_vibrato_table[128];
	static const uint8_t volume_column_portamento_speed[10];

	void play_start_pattern(int p_pattern);
	void play_start_song();
	void play_start_song_from_order(int p_order);
	void play_start_song_from_order_and_row(int p_order, int p_row);
	void play_note(int p_channel, ZPNote p_note, bool p_reserve = false);
	void play_stop();

	bool reached_end_of_song() const { return reached_end; }
	void goto_next_order();
	void goto_previous_order();
	void reset();

	void set_virtual_channels(int p_amount);
	int get_virtual_channels() const { return voice_count; }
	void set_filters_enabled(bool p_enable) { filters_enabled = p_enable; }
	bool are_filters_enabled() const { return filters_enabled; }
	void set_force_no_nna(bool p_force) { force_no_nna = p_force; }
	void set_force_external_vibratos(bool p_force) { force_external_vibratos = p_force; }

	void set_channel_global_volume(int p_channel, int p_volume);
	int get_channel_global_volume(int p_channel) const;
	int64_t get_channel_last_note_time_usec(int p_channel) const;

	int get_current_order() const { return current_order; }
	// The order of the row read last (the current order may already have
	// moved past it, when that row ended its pattern).
	int get_row_start_order() const { return row_start_order; }
	int get_current_row() const { return current_row; }
	int get_current_pattern() const { return current_pattern; }
	int get_speed() const { return speed; }
	int get_tempo() const { return tempo; }
	int get_global_volume() const { return global_volume; }
	int get_tick_counter() const { return tick_counter; }
	uint8_t get_play_mode() const { return play_mode; }
	int64_t get_time_usec() const { return time_usec; }
	const Channel_Control &get_channel(int p_channel) const { return channel[p_channel & 63]; }
	const Voice_Control &get_voice(int p_voice) const { return voice[p_voice & 255]; }

	// Voice queries; voice 0..255 and channel 0..63 are not range-checked.
	int get_voice_volume(int p_voice);
	int get_voice_envelope_pos(int p_voice, ZPEnvelope *p_envelope);
	int get_voice_envelope_pos(int p_voice, ZPInstrument::EnvelopeType p_type);
	ZPEnvelope *get_voice_envelope(int p_voice, ZPInstrument::EnvelopeType p_type);
	int get_channel_voice(int p_channel);
	const char *get_voice_sample_name(int p_voice);
	const char *get_voice_instrument_name(int p_voice);
	int get_voice_sample_index(int p_voice);
	bool is_voice_active(int p_voice);

	void process_tick();
	static void callback_function(void *p_userdata);

	ZPPlayer(ZPMixer *p_mixer, ZPSong *p_song);
	ZPPlayer(const ZPPlayer &) = delete;
	ZPPlayer &operator=(const ZPPlayer &) = delete;
	~ZPPlayer() {}
};
