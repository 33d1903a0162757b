// IT module header, orders, extension block, patterns and message.
//
// Module header (offsets from 0): "IMPM", name[26], highlights (2), counts of
// orders, instruments, samples and patterns (u16 each, at 32), versions (u16
// created-with, u16 compatible-with), flags u16, special u16, global volume,
// mixing volume, speed, tempo, separation, pitch wheel depth, message length
// u16, message offset u32, "ZUML" at 60 when the extension block follows the
// tables, channel pans [64] at 64, channel volumes [64] at 128, then the
// orders, and the offset tables of instruments, samples and patterns.

#include "drivers/zumel/zp_loader_it.h"

#include <cstring>

#include "core/error_macros.h"

// Drives the loading of an IT module and fills everything in the song except samples and
// instruments, which it delegates. load_song opens the file, checks its identifier and resets the
// song; the header must then come first, because its counts fix where each offset table lies and
// table_offset computes positions from them. The later steps seek to their own data, so they
// depend on the header and not on where the previous step stopped. The first error skips the
// remaining steps, and the file is closed at one common point. A sample set load takes only the
// header's counts and flags, the samples and the instruments.
void zp_set_sample_loop(ZPSampleManager *p_manager, ZPSample_ID p_id, int64_t p_begin, int64_t p_end, ZPSample_Loop_Type p_type) {
	const int64_t len = p_manager->get_size(p_id);
	// The end is settled before the begin, because the begin is then limited by it. With 100
	// frames, a loop of 120 to 500 becomes 100 to 100, which is empty but within the sample. The
	// arguments are 64-bit so that unsigned 32-bit file values and sums of them arrive here
	// without wrapping.
	if (p_end > len) {
		p_end = len;
	}
	if (p_end < 0) {
		p_end = 0;
	}
	if (p_begin > p_end) {
		p_begin = p_end;
	}
	if (p_begin < 0) {
		p_begin = 0;
	}
	p_manager->set_loop_begin(p_id, int32_t(p_begin));
	p_manager->set_loop_end(p_id, int32_t(p_end));
	p_manager->set_loop_type(p_id, p_type);
}

ZPLoader_IT::ZPLoader_IT(ZPFileAccessWrapper *p_file)
    : file(p_file), song(nullptr), file_size(0) {
	// Zero counts and a zero cmwt make a loader that has read no module header behave as one
	// without tables and with singly integrated sample data.
	memset(&header, 0, sizeof(header));
}

// Gives the position of a table entry, not of the data it points to; the caller seeks there and
// reads a u32 offset. Orders take one byte each and table entries four. With 10 orders, 3
// instruments and 5 samples, pattern entry 2 is at 192 + 10 + 12 + 20 + 8 = 242.
uint32_t ZPLoader_IT::table_offset(int p_table, int p_index) const {
	// Tables after the orders: 0 instruments, 1 samples, 2 patterns.
	uint32_t pos = 192 + header.ordnum;
	if (p_table > 0) {
		pos += 4 * header.insnum;
	}
	if (p_table > 1) {
		pos += 4 * header.smpnum;
	}
	return pos + 4 * uint32_t(p_index);
}

// Expects the file just after the four identifier bytes and reads the fields strictly in sequence,
// so leaving out even an unused byte would shift all that follow. The counts stay in the header
// member for the other steps. With p_dont_set the song receives only the instrument mode.
ZPLoader::Error ZPLoader_IT::load_header(bool p_dont_set) {
	char name[27];
	file->get_byte_array((uint8_t *)name, 26);
	name[26] = 0;
	const uint8_t hl_minor = file->get_byte();
	const uint8_t hl_major = file->get_byte();
	header.ordnum = file->get_word();
	header.insnum = file->get_word();
	header.smpnum = file->get_word();
	header.patnum = file->get_word();
	header.cwt = file->get_word();
	header.cmwt = file->get_word();
	header.flags = file->get_word();
	header.special = file->get_word();
	const uint8_t global_volume = file->get_byte();
	const uint8_t mixing_volume = file->get_byte();
	const uint8_t speed = file->get_byte();
	const uint8_t tempo = file->get_byte();
	const uint8_t separation = file->get_byte();
	file->get_byte(); // pitch wheel depth
	header.msglength = file->get_word();
	header.msgoffset = file->get_dword();
	char marker[4];
	file->get_byte_array((uint8_t *)marker, 4);
	header.is_zuml = memcmp(marker, "ZUML", 4) == 0;
	uint8_t pans[64];
	uint8_t volumes[64];
	file->get_byte_array(pans, 64);
	file->get_byte_array(volumes, 64);
	// Checked once after all the reads, so that no value from a truncated header reaches the song.
	IT_CHECK_FILE();

	song->set_instruments(header.flags & 4);
	if (p_dont_set) {
		return FILE_OK;
	}
	song->set_name(name);
	// Zero means that the file gives no highlight, and 4 and 16 rows stand in.
	song->set_row_highlight_minor(hl_minor ? hl_minor : 4);
	song->set_row_highlight_major(hl_major ? hl_major : 16);
	song->set_stereo(header.flags & 1);
	song->set_linear_slides(header.flags & 8);
	song->set_old_effects(header.flags & 16);
	song->set_compatible_gxx(header.flags & 32);
	song->set_global_volume(global_volume);
	song->set_mixing_volume(mixing_volume);
	song->set_speed(speed);
	song->set_tempo(tempo);
	song->set_stereo_separation(separation);
	for (int i = 0; i < 64; i++) {
		const uint8_t p = pans[i];
		// The low seven bits hold the pan and the top bit mutes. A pan over 64 is not a position
		// and becomes the centre, 32; the value 100 among these marks surround. So 0xE4, which is
		// 0x80 + 100, gives a muted surround channel at pan 32.
		song->set_channel_pan(i, (p & 0x7F) <= 64 ? (p & 0x7F) : 32);
		song->set_channel_surround(i, (p & 0x7F) == 100);
		song->set_channel_mute(i, p & 0x80);
		// A volume over 64 is out of range and leaves the channel's volume as it was.
		if (volumes[i] <= 64) {
			song->set_channel_volume(i, volumes[i]);
		}
	}
	return FILE_OK;
}

ZPLoader::Error ZPLoader_IT::load_orders() {
	file->seek(192);
	for (int i = 0; i < header.ordnum; i++) {
		const uint8_t o = file->get_byte();
		// Orders beyond the song's table are still read, so the check after the loop covers the
		// whole list in the file.
		if (i >= ZPSong::MAX_ORDERS) {
			continue;
		}
		// A number that is neither the skip mark nor a possible pattern ends the song there, so no
		// order refers to a pattern outside the table.
		song->set_order(i, (o == ZPSong::ORDER_SKIP || o < ZPSong::MAX_PATTERNS) ? int(o) : int(ZPSong::ORDER_END));
	}
	if (file->eof_reached() || file->get_error()) {
		return FILE_CORRUPTED;
	}
	return FILE_OK;
}

// Unpacks each pattern into its rows. A zero byte ends a row; another byte names a channel and is
// followed by the fields its mask announces. The mask and the last values are remembered per
// channel, and a pattern starts with fresh ones.
ZPLoader::Error ZPLoader_IT::load_patterns() {
	for (int i = 0; i < header.patnum && i < ZPSong::MAX_PATTERNS; i++) {
		file->seek(table_offset(2, i));
		const uint32_t offset = file->get_dword();
		ZPPattern *pattern = song->get_pattern(i);
		// A zero offset stands for a pattern without stored data, which keeps the state the song's
		// reset gave it.
		if (offset == 0 || file->eof_reached()) {
			continue;
		}
		ZPNote last_value[64];
		uint8_t last_mask[64];
		memset(last_mask, 0, sizeof(last_mask));

		file->seek(offset);
		file->get_word(); // packed length
		const uint16_t rows = file->get_word();
		file->get_dword(); // reserved
		pattern->set_length(rows);
		// The pattern may keep a length other than the one requested, so the smaller of the two
		// bounds the rows written.
		const int row_count = pattern->get_length() < rows ? pattern->get_length() : rows;

		int row = 0;
		while (row < row_count) {
			// Every pass reads at least a byte: the pattern ends at the end
			// of the file whatever the bytes say.
			if (file->eof_reached() || file->get_error()) {
				break;
			}
			const uint8_t c = file->get_byte();
			if (c == 0) {
				row++;
				continue;
			}
			// The channel is stored from 1. For 0x83, (0x83 - 1) & 63 gives channel 2, and the set
			// top bit says that a new mask byte follows; without that bit the channel's previous
			// mask applies again.
			const int ch = (c - 1) & 63;
			if (c & 0x80) {
				last_mask[ch] = file->get_byte();
			}
			const uint8_t mask = last_mask[ch];
			ZPNote n;
			if (mask & 1) {
				const uint8_t v = file->get_byte();
				// Values that are neither a note, an off nor a cut leave the note at its default,
				// and that default is also what gets remembered.
				if (v < ZPNote::NOTES) {
					n.note = v;
				} else if (v == 255) {
					n.note = ZPNote::NOTE_OFF;
				} else if (v == 254) {
					n.note = ZPNote::NOTE_CUT;
				}
				last_value[ch].note = n.note;
			}
			if (mask & 2) {
				const uint8_t v = file->get_byte();
				// Instruments are stored from 1 and kept from 0, so 1 to 99 become 0 to 98.
				if (v >= 1 && v <= 99) {
					n.instrument = v - 1;
				}
				last_value[ch].instrument = n.instrument;
			}
			if (mask & 4) {
				const uint8_t v = file->get_byte();
				if (v <= 212) {
					n.volume = v;
				}
				last_value[ch].volume = n.volume;
			}
			if (mask & 8) {
				const uint8_t cmd = file->get_byte();
				const uint8_t param = file->get_byte();
				// Commands are stored with A as 1 and kept with A as 0. Zero means no command,
				// though its parameter byte is still read and kept.
				n.command = cmd ? uint8_t(cmd - 1) : uint8_t(ZPNote::EMPTY);
				n.parameter = param;
				last_value[ch].command = n.command;
				last_value[ch].parameter = n.parameter;
			}
			// The upper four mask bits repeat the remembered fields without reading bytes. They
			// are handled after the lower four, so a field with both bits set takes the value just
			// read.
			if (mask & 16) {
				n.note = last_value[ch].note;
			}
			if (mask & 32) {
				n.instrument = last_value[ch].instrument;
			}
			if (mask & 64) {
				n.volume = last_value[ch].volume;
			}
			if (mask & 128) {
				n.command = last_value[ch].command;
				n.parameter = last_value[ch].parameter;
			}
			pattern->set_note(uint8_t(ch), uint16_t(row), n);
		}
	}
	return FILE_OK;
}

ZPLoader::Error ZPLoader_IT::load_effects() {
	if (!header.is_zuml) {
		return FILE_OK;
	}
	// The index one past the last pattern entry gives the first byte after the tables, where the
	// extension block starts.
	file->seek(table_offset(2, header.patnum));
	// The first byte must be zero for the layout read here; otherwise the block is ignored and the
	// load goes on.
	if (file->get_byte() != 0) {
		return FILE_OK;
	}
	const uint8_t reverb = file->get_byte();
	// The range is checked before the cast, so a larger number leaves the reverb mode unchanged.
	if (reverb <= 8) {
		song->set_reverb_mode(ZPSong::ReverbMode(reverb));
	}
	song->set_chorus_speed_hz10(file->get_byte());
	song->set_chorus_delay_ms(file->get_byte());
	song->set_chorus_depth_ms10(file->get_byte());
	song->set_chorus_separation_ms(file->get_byte());
	for (int i = 0; i < 64; i++) {
		song->set_channel_reverb(i, file->get_byte());
	}
	for (int i = 0; i < 64; i++) {
		song->set_channel_chorus(i, file->get_byte());
	}
	return FILE_OK;
}

ZPLoader::Error ZPLoader_IT::load_message() {
	if (!(header.special & 1)) {
		return FILE_OK;
	}
	// The song keeps 7999 characters: the rest is not read.
	const int len = header.msglength < ZPSong::MAX_MESSAGE_LEN - 1 ? header.msglength : ZPSong::MAX_MESSAGE_LEN - 1;
	char message[ZPSong::MAX_MESSAGE_LEN];
	file->seek(header.msgoffset);
	file->get_byte_array((uint8_t *)message, len);
	message[len] = 0;
	for (int i = 0; i < len; i++) {
		// Line ends are stored as carriage returns and become line feeds.
		if (message[i] == 13) {
			message[i] = 10;
		}
	}
	song->set_message(message);
	return FILE_OK;
}

ZPLoader::Error ZPLoader_IT::load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) {
	song = p_song;
	if (file->open(p_file, ZPFileAccessWrapper::READ)) {
		return FILE_OPEN_FAILED;
	}
	// Taken right after opening, while the remaining bytes are still the whole file.
	// load_sample_data later measures sample lengths against it.
	file_size = file->get_remaining();
	char id[4];
	file->get_byte_array((uint8_t *)id, 4);
	// Compared before any reset, so an unrecognized file leaves the song's contents as they were.
	if (memcmp(id, "IMPM", 4) != 0) {
		PRINT_ERROR("IT ZPLoader ZPSong: Failed Identifier");
		file->close();
		return FILE_NOT_RECOGNIZED;
	}
	Error err;
	if (p_sampleset) {
		song->reset(false, true, true, false);
		err = load_header(true);
		if (!err) {
			err = load_samples();
		}
		if (!err) {
			err = load_instruments();
		}
	} else {
		song->reset();
		err = load_header(false);
		if (!err) {
			err = load_orders();
		}
		if (!err) {
			err = load_patterns();
		}
		if (!err) {
			err = load_samples();
		}
		if (!err) {
			err = load_effects();
		}
		if (!err) {
			err = load_instruments();
		}
		if (!err) {
			err = load_message();
		}
	}
	file->close();
	return err;
}
