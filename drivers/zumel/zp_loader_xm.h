#pragma once

// Extended Module files and XM instrument files. Notes, volume-column values
// and effects are translated into the song's encoding. All numbers are
// little-endian.

#include "drivers/zumel/zp_loader.h"

class ZPLoader_XM : public ZPLoader {
	struct XM_Header {
		uint16_t songlength;
		uint16_t channels_used;
		uint16_t patterns_used;
		uint16_t instruments_used;
	};

	ZPFileAccessWrapper *file;
	ZPSong *song;
	XM_Header header;
	uint64_t file_size;

	Error load_instrument_internal(ZPInstrument *p_instr, bool p_xi, int p_cpos, int p_hsize, int p_sample_number = -1);

public:
	bool can_load_song() override { return true; }
	bool can_load_sample() override { return false; }
	bool can_load_instrument() override { return true; }

	Error load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) override;
	Error load_sample(const char *p_file, ZPSample *p_sample) override { return FILE_NOT_RECOGNIZED; }
	Error load_instrument(const char *p_file, ZPSong *p_song, int p_instr_idx) override;

	// The cell translations, shared with the tests.
	static uint8_t convert_note(uint8_t p_note);
	static uint8_t convert_volume(uint8_t p_volume);
	// Fills command and parameter (and, for key off, the note) of r_note.
	static void convert_effect(uint8_t p_type, uint8_t p_parameter, ZPNote &r_note);

	explicit ZPLoader_XM(ZPFileAccessWrapper *p_file);
};
