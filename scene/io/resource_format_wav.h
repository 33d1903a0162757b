#pragma once

// Loads RIFF WAVE files of uncompressed PCM into Samples.
//
// Layout read (little-endian): "RIFF", the form's size, "WAVE", then chunks
// of a 4-byte id, a 32-bit size and a body of that size; the next chunk
// starts after the body and, when its size is odd, one pad byte.
//   "fmt "  the first one: tag (1 = PCM), channels (1 or 2), rate, byte rate,
//           block align, bits (8, 16, 24 or 32); the rest is not read.
//   "data"  the first one: frames of one value per channel. 8-bit values are
//           unsigned and become signed PCM8; wider ones keep their top 16
//           bits as PCM16. Bytes past the last whole frame are not read.
//   "smpl"  every one (the last wins): the first loop record's type (0
//           forward, else ping-pong), start and end frames.
//
// Every chunk position is worked out in 64 bits, so a size near 2^32 cannot
// wrap back onto a header. The chunks must add up to the file's length (a
// missing last pad byte allowed, and once the data is read, anything after
// the form's end ignored); a size past the end or a header cut short is
// refused with a report, before anything is allocated for a data chunk. A
// file the loader cannot turn into sound (not PCM, not mono or stereo, odd
// bit depths, data before the format) is refused with ERR_FILE_UNRECOGNIZED
// rather than returned as an empty Sample.

#include "core/io/resource_loader.h"

class FileAccess;

class ResourceFormatLoaderWAV : public ResourceFormatLoader {
public:
	// Reads a WAV file from an open file, which stays the caller's.
	static RES load_from_file(FileAccess *p_file, Error *r_error = nullptr);

	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};
