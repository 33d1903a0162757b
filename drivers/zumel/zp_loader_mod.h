#pragma once

// 31-sample Amiga-style modules. Periods become notes through the period
// table; the song has no instruments. Numbers are big-endian.

#include "drivers/zumel/zp_loader.h"

class ZPLoader_MOD : public ZPLoader {
	ZPFileAccessWrapper *file;

public:
	bool can_load_song() override { return true; }
	bool can_load_sample() override { return false; }
	bool can_load_instrument() override { return false; }

	Error load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) override;
	Error load_sample(const char *p_file, ZPSample *p_sample) override { return FILE_NOT_RECOGNIZED; }
	Error load_instrument(const char *p_file, ZPSong *p_song, int p_instr_idx) override { return FILE_NOT_RECOGNIZED; }

	// The channel count a signature gives, or 0 when it is not recognised.
	static int get_channels_of_signature(const char p_signature[4]);
	// One 4-byte cell, as a big-endian number, in the song's encoding.
	static ZPNote convert_cell(uint32_t p_cell);

	static const int32_t fine_to_freq[16];
	static const uint16_t period_table[72];

	explicit ZPLoader_MOD(ZPFileAccessWrapper *p_file)
	    : file(p_file) {}
};
