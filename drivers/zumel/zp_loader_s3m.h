#pragma once

// Scream Tracker 3 modules. What the format calls instruments become song
// samples; the song has no instruments. All numbers are little-endian; a
// parapointer is a 16-bit value, the offset it names the value * 16.

#include "drivers/zumel/zp_loader.h"

class ZPLoader_S3M : public ZPLoader {
	ZPFileAccessWrapper *file;
	ZPSong *song;
	uint64_t file_size;

	Error load_sample(ZPSample *p_sample);
	void load_pattern(ZPPattern *p_pattern);

public:
	bool can_load_song() override { return true; }
	bool can_load_sample() override { return false; }
	bool can_load_instrument() override { return false; }

	Error load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) override;
	Error load_sample(const char *p_file, ZPSample *p_sample) override { return FILE_NOT_RECOGNIZED; }
	Error load_instrument(const char *p_file, ZPSong *p_song, int p_instr_idx) override { return FILE_NOT_RECOGNIZED; }

	explicit ZPLoader_S3M(ZPFileAccessWrapper *p_file)
	    : file(p_file), song(nullptr), file_size(0) {}
};
