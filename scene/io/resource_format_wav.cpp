#include "scene/io/resource_format_wav.h"

#include <cstring>

#include "core/os/file_access.h"
#include "scene/resources/sample.h"

// Refuses a file the loader recognised as WAV but cannot play.
#define WAV_REFUSE(m_text)                    \
	do {                                      \
		if (r_error)                          \
			*r_error = ERR_FILE_UNRECOGNIZED; \
		PRINT_ERROR(m_text);                  \
		return RES();                         \
	} while (0)

RES ResourceFormatLoaderWAV::load_from_file(FileAccess *p_file, Error *r_error) {
	FileAccess *f = p_file;
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	uint8_t riff[4] = {};
	f->get_buffer(riff, 4);
	if (memcmp(riff, "RIFF", 4) != 0) {
		FAIL_NOW_V(RES());
	}
	const uint32_t riff_size = f->get_32();
	uint8_t wave[4] = {};
	f->get_buffer(wave, 4);
	if (memcmp(wave, "WAVE", 4) != 0) {
		EXPLAIN("Not a WAV file (no WAVE RIFF Header)");
		FAIL_NOW_V(RES());
	}

	Ref<Sample> sample = memnew(Sample);
	bool format_found = false;
	bool data_read = false;
	int channels = 0;
	int bits = 0;
	int rate = 0;
	Sample::LoopFormat loop = Sample::LOOP_NONE;
	int loop_begin = 0;
	int loop_end = 0;
	const uint64_t file_len = f->get_len();

	// Chunks follow one another from byte 12 to the end of the file, each an
	// 8-byte header and its body, padded to an even length: a body of odd
	// size is followed by one pad byte that its size does not count. The
	// walk must land exactly on the end of the file, or one byte past it
	// when the last chunk's pad byte was left out (many writers leave it
	// out). Anything else means the sizes are wrong and no chunk after the
	// first wrong one can be found. Bytes after the RIFF form (as its size
	// gives it) are no chunks of it: some taggers append their own there.
	// The walk stops at the form's end once the data is read; before, it
	// goes on, for the writers that leave the RIFF size short.
	const uint64_t form_end = 8 + (uint64_t)riff_size;
	uint64_t pos = 12;
	while (pos < file_len) {
		if (data_read && (pos == form_end || pos == form_end + 1))
			break;
		if (file_len - pos < 8) {
			PRINT_ERROR(String("WAVE file ends inside a chunk header at byte ") + itos((int64_t)pos) + ": its chunk sizes do not add up to the file's length.");
			return RES();
		}
		f->seek(pos);
		uint8_t id[4] = {};
		f->get_buffer(id, 4);
		const uint32_t chunk_size = f->get_32();
		const uint64_t body = pos + 8;
		const bool is_data = memcmp(id, "data", 4) == 0 && !data_read;
		if (chunk_size > file_len - body) {
			if (is_data) {
				EXPLAIN("Premature end of file.");
				FAIL_NOW_V(RES());
			}
			char name[5] = {};
			for (int i = 0; i < 4; i++)
				name[i] = id[i] >= 32 && id[i] < 127 ? (char)id[i] : '?';
			PRINT_ERROR(String("WAVE chunk '") + name + "' at byte " + itos((int64_t)pos) + " declares " + itos(chunk_size) + " bytes, past the end of the file: its chunk sizes do not add up to the file's length.");
			return RES();
		}

		if (memcmp(id, "fmt ", 4) == 0 && !format_found) {
			const uint16_t tag = f->get_16();
			if (tag != 1)
				WAV_REFUSE("Format not supported for WAVE file (not PCM). Save WAVE files as uncompressed PCM instead.");
			channels = f->get_16();
			if (channels != 1 && channels != 2)
				WAV_REFUSE("Format not supported for WAVE file (not stereo or mono)");
			rate = (int)f->get_32();
			f->get_32(); // byte rate
			f->get_16(); // block align
			bits = f->get_16();
			if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
				WAV_REFUSE("Strange number of bits in sample (not 8,16,24,32)");
			format_found = true;
		} else if (is_data) {
			if (!format_found) {
				if (r_error)
					*r_error = ERR_FILE_CORRUPT;
				PRINT_ERROR("'data' chunk before 'format' chunk found.");
				return RES();
			}
			const int bytes_per_value = bits / 8;
			const int64_t frames64 = chunk_size / (uint32_t)channels / (uint32_t)bytes_per_value;
			// A sample's data size must fit a 32-bit count, and so must the
			// bytes read for it (up to twice as many for 24- and 32-bit
			// values).
			if (frames64 * channels * 2 > INT32_MAX || frames64 * channels * bytes_per_value > INT32_MAX) {
				if (r_error)
					*r_error = ERR_OUT_OF_MEMORY;
				PRINT_ERROR("WAVE data too large for a sample.");
				return RES();
			}
			const int frames = (int)frames64;
			sample->create(bits == 8 ? Sample::FORMAT_PCM8 : Sample::FORMAT_PCM16, channels == 2, frames);
			sample->set_mix_rate(rate);

			if (frames > 0) {
				const int values = frames * channels;
				DVector<uint8_t> raw;
				if (raw.resize(values * bytes_per_value) != OK) {
					if (r_error)
						*r_error = ERR_OUT_OF_MEMORY;
					PRINT_ERROR("WAVE data too large for a sample.");
					return RES();
				}
				{
					DVector<uint8_t>::Write w = raw.write();
					if (f->get_buffer(&w[0], raw.size()) != raw.size()) {
						EXPLAIN("Premature end of file.");
						FAIL_NOW_V(RES());
					}
				}
				DVector<uint8_t> data;
				data.resize(bits == 8 ? values : values * 2);
				{
					DVector<uint8_t>::Write w = data.write();
					DVector<uint8_t>::Read r = raw.read();
					const uint8_t *src = &r[0];
					if (bits == 8) {
						for (int i = 0; i < values; i++)
							w[i] = (uint8_t)(src[i] - 128);
					} else {
						// Keep the top 16 bits of each value: its two last
						// bytes, little-endian.
						for (int i = 0; i < values; i++) {
							const uint8_t *v = src + i * bytes_per_value + bytes_per_value - 2;
							w[i * 2] = v[0];
							w[i * 2 + 1] = v[1];
						}
					}
				}
				sample->set_data(data);
			}
			data_read = true;
		} else if (memcmp(id, "smpl", 4) == 0 && chunk_size >= 52) {
			// The first loop record ends 52 bytes in; a shorter chunk (a
			// sampler header that lists no loop) holds none, and reading on
			// would take the next chunk's bytes for a loop.
			for (int i = 0; i < 10; i++)
				f->get_32(); // the sampler header and the first loop's identifier
			loop = f->get_32() == 0 ? Sample::LOOP_FORWARD : Sample::LOOP_PING_PONG;
			loop_begin = (int)f->get_32();
			loop_end = (int)f->get_32();
		}

		pos = body + chunk_size + (chunk_size & 1);
	}

	sample->set_loop_format(loop);
	sample->set_loop_begin(loop_begin);
	sample->set_loop_end(loop_end);
	if (r_error)
		*r_error = OK;
	return sample;
}

RES ResourceFormatLoaderWAV::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err != OK || !f) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' err!=OK ' is true. returned: RES()");
		return RES();
	}
	RES res = load_from_file(f, r_error);
	f->close();
	memdelete(f);
	return res;
}

void ResourceFormatLoaderWAV::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("wav");
}

bool ResourceFormatLoaderWAV::handles_type(const String &p_type) const {
	return p_type == "Sample";
}

String ResourceFormatLoaderWAV::get_resource_type(const String &p_path) const {
	return p_path.extension().to_lower() == "wav" ? "Sample" : "";
}

#undef WAV_REFUSE
