/*
 * Implements a sample store, a mixer and a file reader in plain memory, so a module player can run
 * without audio hardware or disk access. Module bytes go in through set_bytes and come out of the
 * read calls, samples live as records in the manager, and voice commands land in the mixer's voice
 * array. No sound is mixed: time advances when a caller invokes tick, which runs the registered
 * callback. The classes share no state; the sample ID kept in a voice is what links the mixer to
 * the manager.
 */
#pragma once

// Stand-ins of the tracker's own host interfaces for its tests and fuzz
// target: sample data in ordinary memory, a mixer that records what the
// player sends each voice, and a module file held in memory.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/zumel/zp_sample_manager.h"

// Samples as byte vectors in the layout the audio server uses: frames of
// signed 8- or 16-bit values, channels interleaved. Per-frame values are on
// the 16-bit scale (8-bit data stores value >> 8).
class MemorySampleManager : public ZPSampleManager {
public:
	// Lengths and loop points count frames, not bytes. data holds len * channels * bytes per
	// value, so 100 stereo 16-bit frames take 400 bytes.
	struct Record {
		bool is16 = false;
		bool stereo = false;
		int32_t len = 0;
		int32_t c5 = 44100;
		int32_t loop_begin = 0;
		int32_t loop_end = 0;
		ZPSample_Loop_Type loop_type = ZP_LOOP_NONE;
		int locks = 0;
		std::vector<uint8_t> data;
	};

	// The key is the record's own address and also the pointer inside the ID. Lookups compare that
	// pointer without following it, so an ID whose record was erased is simply not found.
	std::map<void *, std::unique_ptr<Record>> records;
	// Refuses creations above this many bytes (the fuzz target's bound).
	uint64_t max_bytes = uint64_t(1) << 31;
	// Sum of data.size() over the records. create, recreate and destroy must each keep it in step,
	// because create measures its limit against it.
	uint64_t live_bytes = 0;
	// Per-frame reads and writes outside a sample's frames.
	int out_of_range = 0;

	Record *get(ZPSample_ID p_id) {
		auto it = records.find(p_id._private);
		return it == records.end() ? nullptr : it->second.get();
	}

	ZPSample_ID create(bool p_16bits, bool p_stereo, int32_t p_len) override {
		// Computed in 64 bits so that a large length cannot overflow, with negative lengths
		// counted as 0 to keep the cast from wrapping. 1000 stereo 16-bit frames give 1000 * 2 * 2
		// = 4000.
		const uint64_t bytes = uint64_t(p_len < 0 ? 0 : p_len) * (p_stereo ? 2 : 1) * (p_16bits ? 2 : 1);
		if (p_len <= 0 || live_bytes + bytes > max_bytes) {
			return ZPSample_ID();
		}
		std::unique_ptr<Record> r(new Record);
		r->is16 = p_16bits;
		r->stereo = p_stereo;
		r->len = p_len;
		r->data.assign(size_t(bytes), 0);
		live_bytes += bytes;
		// Taken before the move, which leaves r null.
		void *key = r.get();
		records[key] = std::move(r);
		return ZPSample_ID(key);
	}
	// Keeps the ID and the lock count but replaces format, contents, rate and loop. Pointers got
	// earlier from get_data may dangle, since assign can reallocate.
	void recreate(ZPSample_ID p_id, bool p_16bits, bool p_stereo, int32_t p_len) override {
		Record *r = get(p_id);
		if (!r) {
			return;
		}
		// The old size has to come off before assign changes data.size().
		live_bytes -= r->data.size();
		r->is16 = p_16bits;
		r->stereo = p_stereo;
		r->len = p_len;
		r->data.assign(size_t(p_len) * (p_stereo ? 2 : 1) * (p_16bits ? 2 : 1), 0);
		live_bytes += r->data.size();
		r->c5 = 44100;
		r->loop_begin = r->loop_end = 0;
		r->loop_type = ZP_LOOP_NONE;
	}
	void destroy(ZPSample_ID p_id) override {
		Record *r = get(p_id);
		if (r) {
			live_bytes -= r->data.size();
			records.erase(p_id._private);
		}
	}
	bool check(ZPSample_ID p_id) override { return get(p_id) != nullptr; }
	void set_c5_freq(ZPSample_ID p_id, int32_t p_freq) override {
		if (Record *r = get(p_id)) {
			r->c5 = p_freq;
		}
	}
	void set_loop_begin(ZPSample_ID p_id, int32_t p_begin) override {
		if (Record *r = get(p_id)) {
			r->loop_begin = p_begin;
		}
	}
	void set_loop_end(ZPSample_ID p_id, int32_t p_end) override {
		if (Record *r = get(p_id)) {
			r->loop_end = p_end;
		}
	}
	void set_loop_type(ZPSample_ID p_id, ZPSample_Loop_Type p_type) override {
		if (Record *r = get(p_id)) {
			r->loop_type = p_type;
		}
	}
	void set_chunk(ZPSample_ID, int32_t, void *, int) override {}
	int32_t get_loop_begin(ZPSample_ID p_id) override { return get(p_id) ? get(p_id)->loop_begin : 0; }
	int32_t get_loop_end(ZPSample_ID p_id) override { return get(p_id) ? get(p_id)->loop_end : 0; }
	ZPSample_Loop_Type get_loop_type(ZPSample_ID p_id) override { return get(p_id) ? get(p_id)->loop_type : ZP_LOOP_NONE; }
	int32_t get_c5_freq(ZPSample_ID p_id) override { return get(p_id) ? get(p_id)->c5 : 0; }
	int32_t get_size(ZPSample_ID p_id) override { return get(p_id) ? get(p_id)->len : 0; }
	bool is_16bits(ZPSample_ID p_id) override { return get(p_id) && get(p_id)->is16; }
	bool is_stereo(ZPSample_ID p_id) override { return get(p_id) && get(p_id)->stereo; }
	bool lock_data(ZPSample_ID p_id) override {
		Record *r = get(p_id);
		if (!r) {
			return false;
		}
		// Locks are counted, so nested locks need as many unlocks before get_data returns null
		// again.
		r->locks++;
		return true;
	}
	void *get_data(ZPSample_ID p_id) override {
		Record *r = get(p_id);
		return (r && r->locks) ? r->data.data() : nullptr;
	}
	int16_t get_data(ZPSample_ID p_id, int p_sample, int p_channel) override {
		Record *r = get(p_id);
		if (!r || p_sample < 0 || p_sample >= r->len) {
			out_of_range++;
			return 0;
		}
		// Index of a value, not of a byte: stereo frame 5, channel 1 is 5 * 2 + 1 = 11, at byte 22
		// if 16-bit. The mask keeps the channel to 0 or 1 in stereo and forces it to 0 in mono.
		const size_t i = size_t(p_sample) * (r->stereo ? 2 : 1) + size_t(p_channel & (r->stereo ? 1 : 0));
		if (r->is16) {
			int16_t v;
			// memcpy reads the value without assuming anything about the alignment of the byte
			// buffer.
			memcpy(&v, &r->data[i * 2], 2);
			return v;
		}
		// The int8_t cast restores the sign before scaling: byte 0x80 becomes -128 * 256 = -32768.
		return int16_t(int8_t(r->data[i]) * 256);
	}
	void set_data(ZPSample_ID p_id, int p_sample, int16_t p_data, int p_channel) override {
		Record *r = get(p_id);
		if (!r || p_sample < 0 || p_sample >= r->len) {
			out_of_range++;
			return;
		}
		const size_t i = size_t(p_sample) * (r->stereo ? 2 : 1) + size_t(p_channel & (r->stereo ? 1 : 0));
		if (r->is16) {
			memcpy(&r->data[i * 2], &p_data, 2);
		} else {
			// The low byte is lost: 0x1234 is stored as 0x12 and reads back as 0x1200.
			r->data[i] = uint8_t(p_data >> 8);
		}
	}
	void unlock_data(ZPSample_ID p_id) override {
		Record *r = get(p_id);
		if (r && r->locks > 0) {
			r->locks--;
		}
	}
	void get_chunk(ZPSample_ID, int32_t, void *, int) override {}
};

// Records the last value the player sent each voice and counts the calls.
class RecordingMixer : public ZPMixer {
public:
	struct Voice {
		bool active = false;
		ZPSample_ID sample;
		int32_t start = 0;
		int32_t frequency = 0;
		int pan = 0;
		int volume = 0;
		bool filter = false;
		int cutoff = 0;
		int resonance = 0;
		int reverb = 0;
		int chorus = 0;
		// Grows on every setup_voice, so a note restarted on an already active voice still shows.
		int setups = 0;
	};

	Voice voices[64];
	int total_voices = 64;
	int interval = 0;
	// tick calls this without a null check, so set_callback must come first.
	void (*callback)(void *) = nullptr;
	void *userdata = nullptr;
	int reverb_mode = -1;

	// Runs one tick of the player, as the clock would.
	void tick() { callback(userdata); }

	void set_callback_interval(int p_interval_us) override { interval = p_interval_us; }
	void set_callback(void (*p_callback)(void *), void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	// Frequency, pan, volume, filter and sends keep whatever was set before; a new note does not
	// reset them.
	void setup_voice(int v, ZPSample_ID p_sample_id, int32_t p_start_index) override {
		voices[v].active = true;
		voices[v].sample = p_sample_id;
		voices[v].start = p_start_index;
		voices[v].setups++;
	}
	// Clears only the flag, so the voice's last values can still be read after the stop.
	void stop_voice(int v) override { voices[v].active = false; }
	void set_voice_frequency(int v, int32_t p_freq) override { voices[v].frequency = p_freq; }
	void set_voice_panning(int v, int p_pan) override { voices[v].pan = p_pan; }
	void set_voice_volume(int v, int p_vol) override { voices[v].volume = p_vol; }
	void set_voice_filter(int v, bool p_enabled, uint8_t p_cutoff, uint8_t p_resonance) override {
		voices[v].filter = p_enabled;
		voices[v].cutoff = p_cutoff;
		voices[v].resonance = p_resonance;
	}
	void set_voice_reverb_send(int v, int p_reverb) override { voices[v].reverb = p_reverb; }
	void set_voice_chorus_send(int v, int p_chorus) override { voices[v].chorus = p_chorus; }
	void set_reverb_mode(ReverbMode p_mode) override { reverb_mode = p_mode; }
	void set_chorus_params(unsigned int, unsigned int, unsigned int, unsigned int) override {}
	int get_voice_sample_pos_index(int) override { return 0; }
	int get_voice_panning(int v) override { return voices[v].pan; }
	int get_voice_volume(int v) override { return voices[v].volume; }
	ZPSample_ID get_voice_sample_id(int v) override { return voices[v].sample; }
	// Numbers from 64 up count as idle instead of being read past the array.
	bool is_voice_active(int v) override { return v < 64 && voices[v].active; }
	int get_active_voice_count() override { return 0; }
	int get_total_voice_count() override { return total_voices; }
	uint32_t get_mix_frequency() override { return 0; }
	uint32_t process(uint32_t) override { return 0; }
	int32_t *get_mixdown_buffer_ptr() override { return nullptr; }
	void set_mix_frequency(int32_t) override {}
};

// A module file held in memory; the name given to open is not looked at.
class MemoryFileWrapper : public ZPFileAccessWrapper {
	std::vector<uint8_t> bytes;
	size_t pos = 0;
	bool open_flag = false;
	// Set by a read that finds no byte left, not by reading the last one.
	bool eof = false;
	bool swap = false;

public:
	int opens = 0;

	// Leaves the position alone; open is what rewinds.
	void set_bytes(const std::vector<uint8_t> &p_bytes) { bytes = p_bytes; }

	int open(const char *, int p_mode_flags) override {
		// Write modes fail before any state changes, so opens counts successful opens only.
		if (p_mode_flags & WRITE) {
			return ERROR_WRITING_FILE;
		}
		opens++;
		open_flag = true;
		pos = 0;
		eof = false;
		// Each open returns to little-endian, so a byte order chosen for an earlier file does not
		// carry over.
		swap = false;
		return OK;
	}
	void close() override { open_flag = false; }
	void seek(uint32_t p_position) override {
		// Positions beyond the end are accepted; the next read then reports the end of file.
		pos = p_position;
		eof = false;
	}
	void seek_end() override { pos = bytes.size(); }
	uint32_t get_pos() override { return uint32_t(pos); }
	bool eof_reached() override { return eof; }
	uint8_t get_byte() override {
		if (pos >= bytes.size()) {
			eof = true;
			// Past the end, the position stays at size + 1 however many reads follow: 11 for a
			// 10-byte file.
			pos = bytes.size() + 1;
			return 0;
		}
		return bytes[pos++];
	}
	void get_byte_array(uint8_t *p_dest, int p_count) override {
		for (int i = 0; i < p_count; i++) {
			// A short file fills the rest of the destination with zeros and sets eof.
			p_dest[i] = get_byte();
		}
	}
	void get_word_array(uint16_t *p_dest, int p_count) override {
		for (int i = 0; i < p_count; i++) {
			p_dest[i] = get_word();
		}
	}
	uint16_t get_word() override {
		// Separate statements fix the order of the two reads; within one expression it would be
		// unspecified.
		const uint16_t a = get_byte();
		const uint16_t b = get_byte();
		// Bytes 12 34 (hex) give 0x1234 when swapping and 0x3412 otherwise.
		return swap ? uint16_t((a << 8) | b) : uint16_t(a | (b << 8));
	}
	uint32_t get_dword() override {
		const uint32_t a = get_word();
		const uint32_t b = get_word();
		// get_word has already ordered each half, so only the halves are placed here: bytes 01 02
		// 03 04 give 0x01020304 when swapping, else 0x04030201.
		return swap ? (a << 16) | b : a | (b << 16);
	}
	void set_endian_conversion(bool p_swap) override { swap = p_swap; }
	bool is_open() override { return open_flag; }
	int get_error() override { return 0; }
	void store_byte(uint8_t) override {}
	void store_byte_array(const uint8_t *, int) override {}
	void store_word(uint16_t) override {}
	void store_dword(uint32_t) override {}
};
