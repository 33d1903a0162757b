#pragma once

// The common base of the module loaders. A loader reads a file through the
// file-access wrapper it was made with, creates sample data through the
// sample manager singleton and fills a song. It keeps no state between calls.
//
// Every count and length read from a file is checked before it is used:
// sample lengths against the bytes left in the file (64-bit arithmetic),
// sample, instrument and pattern counts against the song's tables (the
// excess is skipped), rows against a pattern's 1024, envelope points against
// their node tables.

#include <cstdint>

#include "drivers/zumel/zp_song.h"

class ZPLoader {
public:
	enum Error {
		FILE_OK = 0,
		FILE_LOADED = 0,
		FILE_NOT_RECOGNIZED = 1,
		FILE_OPEN_FAILED = 2,
		FILE_CORRUPTED = 3,
		FILE_NO_MEMORY = 4,
	};

	virtual bool can_load_song() = 0;
	virtual bool can_load_sample() = 0;
	virtual bool can_load_instrument() = 0;

	virtual Error load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) = 0;
	virtual Error load_sample(const char *p_file, ZPSample *p_sample) = 0;
	virtual Error load_instrument(const char *p_file, ZPSong *p_song, int p_instr_idx) = 0;

	virtual ~ZPLoader() {}
};

// Writes a sample's frames one value at a time through the manager's
// per-frame operations, inside one outer lock so that the data moves in and
// out of the manager once, not once per frame.
class ZPSampleFrameWriter {
	ZPSampleManager *manager;
	ZPSample_ID id;

public:
	void set(int p_frame, int16_t p_value, int p_channel = 0) { manager->set_data(id, p_frame, p_value, p_channel); }
	int16_t get(int p_frame, int p_channel = 0) { return manager->get_data(id, p_frame, p_channel); }

	ZPSampleFrameWriter(ZPSampleManager *p_manager, ZPSample_ID p_id)
	    : manager(p_manager), id(p_id) { manager->lock_data(id); }
	~ZPSampleFrameWriter() { manager->unlock_data(id); }
};

// Loop bounds as the player may use them: the end within the sample and the
// begin not past the end.
void zp_set_sample_loop(ZPSampleManager *p_manager, ZPSample_ID p_id, int64_t p_begin, int64_t p_end, ZPSample_Loop_Type p_type);
