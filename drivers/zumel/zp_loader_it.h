#pragma once

// IT modules, IT sample files and IT instrument files. All numbers are
// little-endian.

#include "drivers/zumel/zp_loader.h"

// End of file or a read error after a read: the load is corrupted.
#define IT_CHECK_FILE()                                                                         \
	do {                                                                                        \
		if (file->eof_reached()) {                                                              \
			PRINT_ERROR("Condition ' file->eof_reached() ' is true. returned: FILE_CORRUPTED"); \
			return FILE_CORRUPTED;                                                              \
		}                                                                                       \
		if (file->get_error()) {                                                                \
			PRINT_ERROR("Condition ' file->get_error() ' is true. returned: FILE_CORRUPTED");   \
			return FILE_CORRUPTED;                                                              \
		}                                                                                       \
	} while (0)

class ZPLoader_IT : public ZPLoader {
	// What the module header says, kept for the rest of the load.
	struct IT_Header {
		uint8_t blank01[2];
		uint16_t ordnum;
		uint16_t insnum;
		uint16_t smpnum;
		uint16_t patnum;
		uint16_t cwt;  // created with
		uint16_t cmwt; // compatible with: 0x0215 integrates compressed data twice
		uint16_t flags;
		uint16_t special;
		uint16_t msglength;
		uint32_t msgoffset;
		bool is_zuml;
	};

	ZPFileAccessWrapper *file;
	ZPSong *song;
	IT_Header header;
	uint64_t file_size;

	Error load_header(bool p_dont_set);
	Error load_orders();
	Error load_patterns();
	Error load_samples();
	Error load_effects();
	Error load_instruments();
	Error load_message();

	uint32_t table_offset(int p_table, int p_index) const;

	Error load_sample(ZPSample *p_sample);
	ZPSample_ID load_sample_data(bool p_16bits, bool p_stereo, bool p_compressed, uint32_t p_length);
	Error load_instrument(ZPInstrument *p_instrument, int *p_samples = nullptr);
	void load_envelope(ZPEnvelope *p_envelope, bool *p_has_filter_flag = nullptr);

	int decompress_samples(bool p_16bits, uint32_t p_length, void *p_dest);

public:
	bool can_load_song() override { return true; }
	bool can_load_sample() override { return true; }
	bool can_load_instrument() override { return true; }

	Error load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) override;
	Error load_sample(const char *p_file, ZPSample *p_sample) override;
	Error load_instrument(const char *p_file, ZPSong *p_song, int p_instr_idx) override;

	explicit ZPLoader_IT(ZPFileAccessWrapper *p_file);
};
