// S3M modules. Header: name[28], 0x1A, type, reserved u16, order count,
// sample count, pattern count, flags, created-with, sample format (u16 each,
// from 32), "SCRM" at 44, global volume, speed, tempo, master volume, click
// removal, default-pan marker, reserved[8], special u16, channel settings[32],
// orders from 96, then the sample and pattern parapointers (u16 each), then
// 32 default pans when the marker is 252.

#include "drivers/zumel/zp_loader_s3m.h"

#include <cstring>
#include <vector>

#include "core/error_macros.h"

ZPLoader::Error ZPLoader_S3M::load_sample(ZPSample *p_sample) {
	const uint8_t type = file->get_byte();
	uint8_t filename[12];
	file->get_byte_array(filename, 12);
	const uint32_t high = file->get_byte();
	const uint32_t low = file->get_word();
	const uint64_t data_offset = ((uint64_t(high) << 16) + low) * 16;
	const uint32_t length = file->get_dword();
	const uint32_t loop_begin = file->get_dword();
	const uint32_t loop_end = file->get_dword();
	p_sample->set_default_volume(file->get_byte());
	file->get_byte();
	file->get_byte();
	const uint8_t flags = file->get_byte();
	const uint32_t c2 = file->get_dword();
	uint8_t reserved[12];
	file->get_byte_array(reserved, 12);
	char name[29];
	file->get_byte_array((uint8_t *)name, 28);
	name[28] = 0;
	p_sample->set_name(name);
	char scrs[4];
	file->get_byte_array((uint8_t *)scrs, 4);

	if (type == 0) {
		return FILE_OK;
	}
	if (type != 1 || memcmp(scrs, "SCRS", 4) != 0) {
		PRINT_ERROR("Not an S3M ZPSample!");
		return FILE_CORRUPTED;
	}
	ZPSampleManager *sm = ZPSampleManager::get_singleton();
	const bool is16 = flags & 4;
	const bool stereo = flags & 2;
	const uint64_t channels = stereo ? 2 : 1;
	const uint64_t bytes = uint64_t(length) * channels * (is16 ? 2 : 1);
	// The data must lie within the file.
	if (!sm || length == 0 || length > 0x7FFFFFFFu || data_offset > file_size || bytes > file_size - data_offset) {
		return FILE_NO_MEMORY;
	}
	file->seek(uint32_t(data_offset));
	const ZPSample_ID data = sm->create(is16, stereo, int32_t(length));
	if (data.is_null()) {
		return FILE_NO_MEMORY;
	}
	{
		ZPSampleFrameWriter writer(sm, data);
		std::vector<uint8_t> raw(size_t(length) * (is16 ? 2 : 1));
		for (uint64_t c = 0; c < channels; c++) {
			file->get_byte_array(raw.data(), int(raw.size()));
			for (uint32_t i = 0; i < length; i++) {
				const int16_t v = is16 ? int16_t((raw[2 * i] | (raw[2 * i + 1] << 8)) - 32768) : int16_t((int(raw[i]) - 128) * 256);
				writer.set(int(i), v, int(c));
			}
		}
		// The frame after the loop repeats its first one, when it lies
		// within the sample.
		if ((flags & 1) && loop_end < length && loop_begin < length) {
			for (uint64_t c = 0; c < channels; c++) {
				writer.set(int(loop_end), writer.get(int(loop_begin), int(c)), int(c));
			}
		}
	}
	zp_set_sample_loop(sm, data, loop_begin, loop_end, (flags & 1) ? ZP_LOOP_FORWARD : ZP_LOOP_NONE);
	sm->set_c5_freq(data, int32_t(c2 > 0x3FFFFFFFu ? 0x7FFFFFFEu : c2 * 2));
	p_sample->set_sample_data(data);
	return FILE_OK;
}

void ZPLoader_S3M::load_pattern(ZPPattern *p_pattern) {
	p_pattern->set_length(64);
	const uint16_t packed = file->get_word();
	uint32_t count = 0;
	int row = 0;
	while (count <= packed && row < 64) {
		if (file->eof_reached()) {
			break;
		}
		const uint8_t c = file->get_byte();
		count++;
		if (c == 0) {
			row++;
			continue;
		}
		ZPNote n;
		if (c & 0x20) {
			const uint8_t note = file->get_byte();
			const uint8_t ins = file->get_byte();
			count += 2;
			if (note == 254) {
				n.note = ZPNote::NOTE_CUT;
			} else if (note != 255) {
				const int value = (note >> 4) * 12 + (note & 15);
				n.note = value < ZPNote::NOTES ? uint8_t(value) : uint8_t(ZPNote::EMPTY);
			}
			n.instrument = (ins >= 1 && ins <= 99) ? uint8_t(ins - 1) : uint8_t(ZPNote::EMPTY);
		}
		if (c & 0x40) {
			const uint8_t v = file->get_byte();
			count++;
			n.volume = v > 64 ? 64 : v;
		}
		if (c & 0x80) {
			const uint8_t cmd = file->get_byte();
			n.parameter = file->get_byte();
			count += 2;
			n.command = cmd ? uint8_t(cmd - 1) : uint8_t(ZPNote::EMPTY);
		}
		p_pattern->set_note(c & 31, uint16_t(row), n);
	}
}

ZPLoader::Error ZPLoader_S3M::load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) {
	song = p_song;
	if (file->open(p_file, ZPFileAccessWrapper::READ)) {
		return FILE_OPEN_FAILED;
	}
	file_size = file->get_remaining();
	char name[29];
	file->get_byte_array((uint8_t *)name, 28);
	name[28] = 0;
	file->get_byte();
	file->get_byte();
	file->get_word();
	const uint16_t order_count = file->get_word();
	const uint16_t sample_count = file->get_word();
	const uint16_t pattern_count = file->get_word();
	const uint16_t flags = file->get_word();
	file->get_word();
	file->get_word();
	char scrm[4];
	file->get_byte_array((uint8_t *)scrm, 4);
	if (memcmp(scrm, "SCRM", 4) != 0) {
		file->close();
		PRINT_ERROR("Condition ' err ' is true. returned: err");
		return FILE_NOT_RECOGNIZED;
	}
	const uint8_t global_volume = file->get_byte();
	const uint8_t speed = file->get_byte();
	const uint8_t tempo = file->get_byte();
	const uint8_t master_volume = file->get_byte();
	file->get_byte();
	const uint8_t pan_marker = file->get_byte();
	uint8_t skip[8 + 2 + 32];
	file->get_byte_array(skip, sizeof(skip));
	// The order, sample and pattern tables are read whole; counts past what
	// the song holds are read and the excess dropped.
	std::vector<uint8_t> orders(order_count);
	file->get_byte_array(orders.data(), order_count);
	std::vector<uint16_t> sample_pp(sample_count);
	for (uint16_t &pp : sample_pp) {
		pp = file->get_word();
	}
	std::vector<uint16_t> pattern_pp(pattern_count);
	for (uint16_t &pp : pattern_pp) {
		pp = file->get_word();
	}
	if (pan_marker == 252) {
		file->get_byte_array(skip, 32);
	}

	song->reset();
	song->set_name(name);
	song->set_old_effects(!(flags & 64));
	song->set_mixing_volume(global_volume);
	song->set_speed(speed);
	song->set_tempo(tempo);
	// The master volume's bit 7 is the stereo flag, not part of the volume.
	song->set_global_volume(master_volume & 0x7F);
	song->set_row_highlight_minor(4);
	song->set_row_highlight_major(16);
	song->set_linear_slides(false);
	song->set_compatible_gxx(true);
	for (int i = 0; i < order_count && i < ZPSong::MAX_ORDERS; i++) {
		song->set_order(i, orders[i]);
	}
	for (int i = 0; i < sample_count && i < ZPSong::MAX_SAMPLES; i++) {
		file->seek(uint32_t(sample_pp[i]) * 16);
		load_sample(song->get_sample(i));
	}
	for (int i = 0; i < pattern_count && i < ZPSong::MAX_PATTERNS; i++) {
		// A parapointer of 0 names no pattern: the header is there.
		if (pattern_pp[i] == 0) {
			continue;
		}
		file->seek(uint32_t(pattern_pp[i]) * 16);
		load_pattern(song->get_pattern(i));
	}
	file->close();
	return FILE_OK;
}
