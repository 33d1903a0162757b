#pragma once

// The host interfaces the tracker player and its module loaders are written
// against, so that neither touches the engine directly:
//
// - `ZPSampleManager`: sample data behind `ZPSample_ID` handles; one
//   process-wide instance (`get_singleton`), the newest one constructed.
// - `ZPMixer`: a bank of voices playing samples, plus the clock that calls the
//   player back at a set interval of microseconds.
// - `ZPFileAccessWrapper`: reads of a module file.
//
// Voice units shared by the player and the mixer: volume 0..512; pan 0 (left)
// ..255 (right), 128 the centre, 512 surround; frequency in 1/256 Hz, where
// 66976 (261.625 Hz) plays a sample at its own C5 rate; filter cutoff and
// resonance 0..255; sends 0..255.

#include <cstdint>

// A handle to a sample record private to the manager; the default value holds
// none and means "no sample". Copies denote the same sample.
struct ZPSample_ID {
	void *_private = nullptr;

	bool is_null() const { return _private == nullptr; }
	bool operator==(const ZPSample_ID &p_other) const { return _private == p_other._private; }
	bool operator!=(const ZPSample_ID &p_other) const { return _private != p_other._private; }

	ZPSample_ID() {}
	explicit ZPSample_ID(void *p_private)
	    : _private(p_private) {}
};

// The same numbers as the audio server's sample loop formats.
enum ZPSample_Loop_Type {
	ZP_LOOP_NONE = 0,
	ZP_LOOP_FORWARD = 1,
	ZP_LOOP_BIDI = 2,
};

class ZPSampleManager {
	static ZPSampleManager *singleton;

public:
	static ZPSampleManager *get_singleton() { return singleton; }

	// Copies data, loop and rate of p_from into p_to (created or recreated).
	virtual void copy_to(ZPSample_ID p_from, ZPSample_ID &p_to);
	// Length in frames (values per channel); the empty handle on failure.
	virtual ZPSample_ID create(bool p_16bits, bool p_stereo, int32_t p_len) = 0;
	virtual void recreate(ZPSample_ID p_id, bool p_16bits, bool p_stereo, int32_t p_len) = 0;
	virtual void destroy(ZPSample_ID p_id) = 0;
	virtual bool check(ZPSample_ID p_id) = 0;

	virtual void set_c5_freq(ZPSample_ID p_id, int32_t p_freq) = 0;
	virtual void set_loop_begin(ZPSample_ID p_id, int32_t p_begin) = 0;
	virtual void set_loop_end(ZPSample_ID p_id, int32_t p_end) = 0;
	virtual void set_loop_type(ZPSample_ID p_id, ZPSample_Loop_Type p_type) = 0;
	virtual void set_chunk(ZPSample_ID p_id, int32_t p_index, void *p_data, int p_data_len) = 0;

	virtual int32_t get_loop_begin(ZPSample_ID p_id) = 0;
	virtual int32_t get_loop_end(ZPSample_ID p_id) = 0;
	virtual ZPSample_Loop_Type get_loop_type(ZPSample_ID p_id) = 0;
	virtual int32_t get_c5_freq(ZPSample_ID p_id) = 0;
	virtual int32_t get_size(ZPSample_ID p_id) = 0;
	virtual bool is_16bits(ZPSample_ID p_id) = 0;
	virtual bool is_stereo(ZPSample_ID p_id) = 0;
	// Nested: only the outermost lock and unlock move the data.
	virtual bool lock_data(ZPSample_ID p_id) = 0;
	// While locked: the frames, channels interleaved, 8- or 16-bit signed.
	virtual void *get_data(ZPSample_ID p_id) = 0;
	// One value of one channel, on the 16-bit scale (8-bit data times 256).
	virtual int16_t get_data(ZPSample_ID p_id, int p_sample, int p_channel = 0) = 0;
	virtual void set_data(ZPSample_ID p_id, int p_sample, int16_t p_data, int p_channel = 0) = 0;
	virtual void unlock_data(ZPSample_ID p_id) = 0;
	virtual void get_chunk(ZPSample_ID p_id, int32_t p_index, void *p_data, int p_data_len) = 0;

	ZPSampleManager();
	virtual ~ZPSampleManager();
};

class ZPMixer {
public:
	// The song's reverb mode, 0..8, passed through unchanged.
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

	virtual void set_callback_interval(int p_interval_us) = 0;
	virtual void set_callback(void (*p_callback)(void *), void *p_userdata) = 0;
	virtual void setup_voice(int p_voice_index, ZPSample_ID p_sample_id, int32_t p_start_index) = 0;
	virtual void stop_voice(int p_voice_index) = 0;
	virtual void set_voice_frequency(int p_voice_index, int32_t p_freq) = 0; // 1/256 Hz
	virtual void set_voice_panning(int p_voice_index, int p_pan) = 0;
	virtual void set_voice_volume(int p_voice_index, int p_vol) = 0;
	virtual void set_voice_filter(int p_voice_index, bool p_enabled, uint8_t p_cutoff, uint8_t p_resonance) = 0;
	virtual void set_voice_reverb_send(int p_voice_index, int p_reverb) = 0;
	virtual void set_voice_chorus_send(int p_voice_index, int p_chorus) = 0;
	virtual void set_reverb_mode(ReverbMode p_mode) = 0;
	virtual void set_chorus_params(unsigned int p_delay_ms, unsigned int p_separation_ms, unsigned int p_depth_ms10, unsigned int p_speed_hz10) = 0;
	virtual int get_voice_sample_pos_index(int p_voice_index) = 0;
	virtual int get_voice_panning(int p_voice_index) = 0;
	virtual int get_voice_volume(int p_voice_index) = 0;
	virtual ZPSample_ID get_voice_sample_id(int p_voice_index) = 0;
	virtual bool is_voice_active(int p_voice_index) = 0;
	virtual int get_active_voice_count() = 0;
	virtual int get_total_voice_count() = 0;
	virtual uint32_t get_mix_frequency() = 0;
	virtual uint32_t process(uint32_t p_frames) = 0;
	virtual int32_t *get_mixdown_buffer_ptr() = 0;
	virtual void set_mix_frequency(int32_t p_mix_frequency) = 0;

	virtual ~ZPMixer() {}
};

class ZPFileAccessWrapper {
public:
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
	};

	enum {
		OK = 0,
		ERROR_OPENING_FILE = 1,
		ERROR_READING_FILE = 8,
		ERROR_WRITING_FILE = 9,
	};

	virtual int open(const char *p_filename, int p_mode_flags) = 0;
	virtual void close() = 0;
	virtual void seek(uint32_t p_position) = 0;
	virtual void seek_end() = 0;
	virtual uint32_t get_pos() = 0;
	virtual bool eof_reached() = 0;
	virtual uint8_t get_byte() = 0;
	virtual void get_byte_array(uint8_t *p_dest, int p_count) = 0;
	virtual void get_word_array(uint16_t *p_dest, int p_count) = 0;
	virtual uint16_t get_word() = 0;
	virtual uint32_t get_dword() = 0;
	virtual void set_endian_conversion(bool p_swap) = 0;
	virtual bool is_open() = 0;
	virtual int get_error() = 0;
	virtual void store_byte(uint8_t p_dest) = 0;
	virtual void store_byte_array(const uint8_t *p_dest, int p_count) = 0;
	virtual void store_word(uint16_t p_dest) = 0;
	virtual void store_dword(uint32_t p_dest) = 0;

	// Bytes from the current position to the end. Not one of the file
	// operations the wrapper forwards: built from get_pos, seek_end and seek,
	// so loaders can refuse lengths and counts that the file cannot hold.
	uint64_t get_remaining();

	virtual ~ZPFileAccessWrapper() {}
};
