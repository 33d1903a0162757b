// IT samples: the 80-byte header ("IMPS", file name[12], 0, global volume,
// flags, default volume, name[26], conversion, default pan, length, loop
// begin, loop end, C5 rate, sustain begin and end (u32 each), data offset
// u32, vibrato speed, depth, rate and type), and the sample data, plain or in
// the compressed block scheme (see decompress_samples).

#include "drivers/zumel/zp_loader_it.h"

#include <cstring>
#include <vector>

#include "core/error_macros.h"

namespace {

// Reads bits least significant first from one block's bytes. Past the end of
// the block it yields zero bits: a malformed block cannot read further.
struct ITBitReader {
	// Borrowed from the caller, whose buffer must outlive the reader.
	const uint8_t *data;
	uint32_t size_bits;
	// Counts the bits asked for, including those past the end, which is how overrun can tell.
	uint32_t pos = 0;

	// The first bit read becomes the lowest bit of the result. From the byte 0xB4, reading 3 bits
	// gives 4 and reading 5 more gives 22.
	uint32_t read(int p_bits) {
		uint32_t value = 0;
		for (int i = 0; i < p_bits; i++) {
			if (pos < size_bits) {
				value |= uint32_t((data[pos >> 3] >> (pos & 7)) & 1) << i;
			}
			pos++;
		}
		return value;
	}
	// Using up exactly the last bit is not an overrun; asking for one more is.
	bool overrun() const { return pos > size_bits; }
};

} // namespace

// Decodes p_length mono frames into p_dest and returns 0, or -1 on failure. The data comes in
// blocks, each with a u16 byte count and up to 32768 8-bit or 16384 16-bit frames. Within a block,
// values of varying bit width are differences to be summed; special values change the width
// instead of giving a frame. Width and sums start afresh with each block.
int ZPLoader_IT::decompress_samples(bool p_16bits, uint32_t p_length, void *p_dest) {
	const uint32_t frame_bytes = p_16bits ? 2 : 1;
	memset(p_dest, 0, size_t(p_length) * frame_bytes);
	const bool it215 = header.cmwt == 0x0215;
	const uint32_t block_frames = p_16bits ? 16384 : 32768;
	const int top_width = p_16bits ? 17 : 9;
	std::vector<uint8_t> block;
	uint32_t done = 0;
	while (done < p_length) {
		const uint16_t count = file->get_word();
		if (file->eof_reached() || file->get_error()) {
			if (!p_16bits) {
				PRINT_ERROR("Out of memory decompressing IT ZPSample");
			}
			return -1;
		}
		// Leaves at least five zero bytes after the data, and a buffer that is never empty even
		// for a count of 0. The bit reader is still limited by count, not by this size.
		block.assign((count / 4) * 4 + 8, 0);
		file->get_byte_array(block.data(), count);
		if (file->eof_reached() || file->get_error()) {
			if (!p_16bits) {
				PRINT_ERROR("Out of memory decompressing IT ZPSample");
			}
			return -1;
		}
		ITBitReader bits{ block.data(), uint32_t(count) * 8 };
		// The last block holds only the frames that remain.
		const uint32_t frames = (p_length - done) < block_frames ? (p_length - done) : block_frames;
		int width = top_width;
		int32_t sum1 = 0;
		int32_t sum2 = 0;
		uint32_t produced = 0;
		while (produced < frames) {
			// A block that runs out of bits yields nothing more: the rest of
			// the sample stays silent.
			if (bits.overrun()) {
				return -1;
			}
			uint32_t v = bits.read(width);
			int32_t value;
			if (width < 7) {
				// In widths below 7, the value with only its top bit set announces a new width in
				// the next 3 or 4 bits.
				if (v == (1u << (width - 1))) {
					const int w = int(bits.read(p_16bits ? 4 : 3)) + 1;
					// A change to the current width would be pointless, so the code leaves it out
					// and numbers from there on move up by one. At width 5, a read of 2 gives
					// width 3, while a read of 4 gives 5 and so becomes 6.
					width = w < width ? w : w + 1;
					continue;
				}
				// Shifting up and back extends the sign: at width 5, 29 becomes -3.
				value = int32_t(v << (32 - width)) >> (32 - width);
			} else if (width < top_width) {
				// In the middle widths, a small band of values around the sign boundary changes
				// the width. For 8-bit data at width 7, border is 63 - 4 = 59, so 60 to 67 are
				// changes: 62 selects width 3, and 66 gives 7, which becomes 8.
				const uint32_t border = p_16bits ? (0xFFFFu >> (17 - width)) - 8 : (0xFFu >> (9 - width)) - 4;
				if (v > border && v <= border + (p_16bits ? 16 : 8)) {
					const int w = int(v - border);
					width = w < width ? w : w + 1;
					continue;
				}
				const int sign_width = p_16bits ? 16 : 8;
				value = width < sign_width ? int32_t(v << (32 - width)) >> (32 - width) : int32_t(v);
			} else if (width == top_width) {
				// At the top width, a set top bit marks a change and the low byte plus one is the
				// new width. For 8-bit data 0x104 gives width 5. Without that bit the rest is an
				// ordinary value.
				if (v & (1u << (top_width - 1))) {
					width = int((v + 1) & 0xFF);
					if (width < 1 || width > top_width) {
						PRINT_ERROR("ZPSample has illegal BitWidth ");
						return -1;
					}
					continue;
				}
				value = int32_t(v);
			} else {
				PRINT_ERROR("ZPSample has illegal BitWidth ");
				return -1;
			}
			if (p_16bits) {
				// The sums wrap at the sample's own width, as the differences assume. Differences
				// 3, 2, -1 give 3, 5, 4 when integrated once and 3, 8, 12 when integrated twice.
				sum1 = int16_t(sum1 + value);
				sum2 = int16_t(sum2 + sum1);
				static_cast<int16_t *>(p_dest)[done + produced] = int16_t(it215 ? sum2 : sum1);
			} else {
				sum1 = int8_t(sum1 + value);
				sum2 = int8_t(sum2 + sum1);
				static_cast<int8_t *>(p_dest)[done + produced] = int8_t(it215 ? sum2 : sum1);
			}
			produced++;
		}
		done += frames;
	}
	return 0;
}

// Creates a sample from the data at the current file position; the caller must have sought there
// and file_size must be set. A null id means no data was loaded, which load_sample accepts as a
// sample without sound.
ZPSample_ID ZPLoader_IT::load_sample_data(bool p_16bits, bool p_stereo, bool p_compressed, uint32_t p_length) {
	ZPSampleManager *sm = ZPSampleManager::get_singleton();
	// The manager takes the length as a signed 32-bit number, so longer ones are refused before
	// the cast.
	if (!sm || p_length == 0 || p_length > 0x7FFFFFFFu) {
		return ZPSample_ID();
	}
	const uint64_t pos = file->get_pos();
	// A position past the end counts as nothing left, instead of wrapping to a huge number.
	const uint64_t left = file_size > pos ? file_size - pos : 0;
	const uint64_t channels = p_stereo ? 2 : 1;
	const uint64_t frame_bytes = (p_16bits ? 2 : 1) * channels;
	if (p_compressed) {
		// Compressed stereo is not decoded. A frame takes at least one bit.
		if (p_stereo || uint64_t(p_length) > left * 8) {
			return ZPSample_ID();
		}
		ZPSample_ID id = sm->create(p_16bits, false, int32_t(p_length));
		if (id.is_null()) {
			return id;
		}
		sm->lock_data(id);
		void *dest = sm->get_data(id);
		const int err = dest ? decompress_samples(p_16bits, p_length, dest) : -1;
		// Unlocked on success and failure alike, and before the sample may be destroyed.
		sm->unlock_data(id);
		if (err) {
			sm->destroy(id);
			return ZPSample_ID();
		}
		return id;
	}
	// The product needs 64 bits: a length near 0x7FFFFFFF times 4 bytes would wrap in 32 and pass
	// the test.
	if (uint64_t(p_length) * frame_bytes > left) {
		return ZPSample_ID();
	}
	ZPSample_ID id = sm->create(p_16bits, p_stereo, int32_t(p_length));
	if (id.is_null()) {
		return id;
	}
	sm->lock_data(id);
	uint8_t *dest = static_cast<uint8_t *>(sm->get_data(id));
	if (dest) {
		// Holds one channel at a time, because the file stores all of the left channel before the
		// right while the manager's buffer alternates them.
		std::vector<uint8_t> raw(size_t(p_length) * (p_16bits ? 2 : 1));
		for (uint64_t c = 0; c < channels; c++) {
			file->get_byte_array(raw.data(), int(raw.size()));
			for (uint32_t i = 0; i < p_length; i++) {
				if (p_16bits) {
					// Built from single bytes, so the result does not depend on the machine's byte
					// order.
					const int16_t v = int16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
					// Frame 2 of the second channel in 16-bit stereo goes to byte (2 * 2 + 1) * 2
					// = 10.
					memcpy(dest + (i * channels + c) * 2, &v, 2);
				} else {
					dest[i * channels + c] = raw[i];
				}
			}
		}
	}
	sm->unlock_data(id);
	return id;
}

// Reads a header at the current position, then jumps to the data offset, which counts from the
// start of the file. The file is left wherever the data reading stopped, so callers seek again
// before the next header.
ZPLoader::Error ZPLoader_IT::load_sample(ZPSample *p_sample) {
	char id[4];
	file->get_byte_array((uint8_t *)id, 4);
	if (memcmp(id, "IMPS", 4) != 0) {
		return FILE_NOT_RECOGNIZED;
	}
	uint8_t dos_name[13];
	file->get_byte_array(dos_name, 12);
	file->get_byte();
	p_sample->set_global_volume(file->get_byte());
	const uint8_t flags = file->get_byte();
	p_sample->set_default_volume(file->get_byte());
	char name[27];
	file->get_byte_array((uint8_t *)name, 26);
	name[26] = 0;
	p_sample->set_name(name);
	file->get_byte(); // conversion: data is always taken as signed
	const uint8_t pan = file->get_byte();
	p_sample->set_pan(pan & 0x7F);
	// Here the top bit switches the pan on, unlike in an instrument.
	p_sample->set_pan_enabled(pan & 0x80);
	const uint32_t length = file->get_dword();
	const uint32_t loop_begin = file->get_dword();
	const uint32_t loop_end = file->get_dword();
	const uint32_t c5 = file->get_dword();
	// The sustain loop's begin and end are passed over.
	file->get_dword();
	file->get_dword();
	const uint32_t data_offset = file->get_dword();
	p_sample->set_vibrato_speed(file->get_byte());
	p_sample->set_vibrato_depth(file->get_byte());
	p_sample->set_vibrato_rate(file->get_byte());
	const uint8_t vtype = file->get_byte();
	p_sample->set_vibrato_type((vtype >= 1 && vtype <= 3) ? ZPSample::VibratoType(vtype) : ZPSample::VIBRATO_SINE);
	// Stops a truncated header before its offset and length are used.
	IT_CHECK_FILE();

	ZPSample_ID data;
	// Without this bit there is no data to fetch, and the sample gets a null id.
	if (flags & 1) {
		file->seek(data_offset);
		data = load_sample_data(flags & 2, flags & 4, flags & 8, length);
		if (!data.is_null()) {
			ZPSampleManager *sm = ZPSampleManager::get_singleton();
			sm->set_c5_freq(data, int32_t(c5 > 0x7FFFFFFFu ? 0x7FFFFFFFu : c5));
			ZPSample_Loop_Type type = ZP_LOOP_NONE;
			// The back-and-forth bit counts only when the loop bit is set as well.
			if (flags & 16) {
				type = (flags & 64) ? ZP_LOOP_BIDI : ZP_LOOP_FORWARD;
			}
			zp_set_sample_loop(sm, data, loop_begin, loop_end, type);
		}
	}
	// Set even when null, so data from an earlier use of this slot does not remain attached.
	p_sample->set_sample_data(data);
	IT_CHECK_FILE();
	return FILE_OK;
}

// Follows the sample table up to the song's limit and stops at the first sample that fails. An
// unreadable sample header therefore ends the whole module load, while a sample whose data was
// refused does not.
ZPLoader::Error ZPLoader_IT::load_samples() {
	for (int i = 0; i < header.smpnum && i < ZPSong::MAX_SAMPLES; i++) {
		file->seek(table_offset(1, i));
		const uint32_t offset = file->get_dword();
		file->seek(offset);
		const Error err = load_sample(song->get_sample(i));
		if (err) {
			PRINT_ERROR("Condition ' err ' is true. returned: err");
			return err;
		}
	}
	if (file->eof_reached() || file->get_error()) {
		return FILE_CORRUPTED;
	}
	return FILE_OK;
}

ZPLoader::Error ZPLoader_IT::load_sample(const char *p_file, ZPSample *p_sample) {
	if (file->open(p_file, ZPFileAccessWrapper::READ)) {
		return FILE_OPEN_FAILED;
	}
	file_size = file->get_remaining();
	// A sample file has no module header: its compressed data is taken as
	// integrated once.
	memset(&header, 0, sizeof(header));
	// Done after a successful open, so a file that cannot be opened leaves the sample as it was.
	p_sample->reset();
	const Error err = load_sample(p_sample);
	file->close();
	return err;
}
