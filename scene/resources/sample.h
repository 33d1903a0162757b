#pragma once

// Sample: one short sound held by the audio server, played on voices.
//
// The sound data lives only in the server, as a server sample behind `sample`;
// this resource owns that sample, forwards every change to it and keeps its
// own copy of the parameters, which always hold what was last asked (also
// where the server refused the value) and are never read back.
//
// Data layout (L frames, C = 2 when stereo, else 1), the bytes of
// set_data/get_data and of the stored "data":
//   FORMAT_PCM8       L * C bytes, signed 8-bit, frames interleaved L, R
//   FORMAT_PCM16      L * C * 2 bytes, signed 16-bit little-endian
//   FORMAT_IMA_ADPCM  (L + L % 2) / 2 + 4 bytes, mono only: two 4-bit codes a
//                     byte, the first in the low nibble; decoding starts at
//                     predictor 0 and step index 0; 4 bytes follow the codes
//
// Stored form: the property "data" is a Dictionary {"format": "pcm8" |
// "pcm16" | "ima_adpcm", "stereo", "length", "packing": "raw", "data": bytes}.
// It comes first in the property list, and its create resets the mix rate and
// loop, which the later properties then restore.

#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/resource.h"
#include "servers/audio_server.h"

class Sample : public Resource {
	OV_CLASS(Sample, Resource);

public:
	// The audio server's own numbers.
	enum Format : int {
		FORMAT_PCM8 = AudioServer::SAMPLE_FORMAT_PCM8,
		FORMAT_PCM16 = AudioServer::SAMPLE_FORMAT_PCM16,
		FORMAT_IMA_ADPCM = AudioServer::SAMPLE_FORMAT_IMA_ADPCM,
	};

	enum LoopFormat : int {
		LOOP_NONE = AudioServer::SAMPLE_LOOP_NONE,
		LOOP_FORWARD = AudioServer::SAMPLE_LOOP_FORWARD,
		LOOP_PING_PONG = AudioServer::SAMPLE_LOOP_PING_PONG,
	};

	// Bytes of data the server expects for a sample of this shape; -1 for a
	// shape no server sample can have. In 64 bits: a stored length is outside
	// input.
	static int64_t get_data_size(Format p_format, bool p_stereo, int64_t p_length);

private:
	Format format = FORMAT_PCM8;
	int length = 0; // frames
	bool stereo = false;
	LoopFormat loop_format = LOOP_NONE;
	int loop_begin = 0;   // frame
	int loop_end = 0;     // frame
	int mix_rate = 44100; // frames per second at pitch scale 1
	RID sample;           // owned; empty until a create succeeds

	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

protected:
	static void _bind_methods();

public:
	// A new, empty server sample; a length of 0 or less changes nothing.
	void create(Format p_format, bool p_stereo, int p_length);

	Format get_format() const { return format; }
	bool is_stereo() const { return stereo; }
	int get_length() const { return length; }

	void set_data(const DVector<uint8_t> &p_buffer);
	DVector<uint8_t> get_data() const;

	void set_mix_rate(int p_rate);
	int get_mix_rate() const { return mix_rate; }

	void set_loop_format(LoopFormat p_format);
	LoopFormat get_loop_format() const { return loop_format; }
	void set_loop_begin(int p_pos);
	int get_loop_begin() const { return loop_begin; }
	void set_loop_end(int p_pos);
	int get_loop_end() const { return loop_end; }

	RID get_rid() const override { return sample; }
	String get_base_extension() const override { return "smp"; }

	// The stored form (see the top of this file).
	void set_stored_data(const Dictionary &p_data) { _set_data(p_data); }
	Dictionary get_stored_data() const { return _get_data(); }

	Sample() {}
	~Sample();
};
