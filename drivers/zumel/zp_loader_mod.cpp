// MOD modules. Layout: name[20], 31 sample headers of 30 bytes (name[22],
// length u16 in words, finetune, volume, loop start and loop length u16 in
// words) at 20, song length at 950, restart at 951, orders[128] at 952,
// signature at 1080, patterns of 64 rows x channels x 4-byte cells from
// 1084, then the data of samples 0..30 (signed bytes).

#include "drivers/zumel/zp_loader_mod.h"

#include <cstring>
#include <vector>

#include "core/error_macros.h"

// Turns a MOD file into the song's own terms, with periods becoming note numbers and effects
// becoming the lettered commands that the IT loader also produces. load_song first looks at the
// signature, which gives the channel count and so the size of a pattern, and then returns to the
// start and reads straight through. Sample headers come long before their data, so samples are
// created silent and filled at the end. convert_cell translates one cell and keeps nothing between
// calls.
const int32_t ZPLoader_MOD::fine_to_freq[16] = { 8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757, 7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280 };

// Six octaves of twelve periods, where a smaller period is a higher pitch. The values must stay in
// falling order, because convert_cell searches for the first one not above the given period. Index
// 0 is note 36.
const uint16_t ZPLoader_MOD::period_table[72] = {
	1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907,
	856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
	428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
	214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
	107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56,
	53, 50, 47, 45, 42, 40, 37, 35, 33, 31, 30, 28
};

static bool zp_is_digit(char p_c) {
	return p_c >= '0' && p_c <= '9';
}

// Returns 0 for an unknown signature, which load_song reports as not recognized. The four
// characters have no terminator, so they are compared by length. "6CHN" gives 6 and "12CH" gives
// 12.
int ZPLoader_MOD::get_channels_of_signature(const char s[4]) {
	if (!memcmp(s, "M.K.", 4) || !memcmp(s, "M!K!", 4) || !memcmp(s, "FLT4", 4)) {
		return 4;
	}
	// Both name 8 channels.
	if (!memcmp(s, "FLT8", 4) || !memcmp(s, "CD81", 4)) {
		return 8;
	}
	if (!memcmp(s, "TDZ", 3) && s[3] >= '1' && s[3] <= '9') {
		return s[3] - '0';
	}
	if (s[0] >= '1' && s[0] <= '9' && !memcmp(s + 1, "CHN", 3)) {
		return s[0] - '0';
	}
	if (zp_is_digit(s[0]) && zp_is_digit(s[1]) && s[2] == 'C' && s[3] == 'H') {
		const int n = (s[0] - '0') * 10 + (s[1] - '0');
		// A two-digit count outside 1 to 32 is refused, such as "33CH".
		return (n >= 1 && n <= 32) ? n : 0;
	}
	return 0;
}

// A cell packs the sample's high four bits, a 12-bit period, the sample's low four bits, the
// effect and its parameter, from the top down. 0x11AC2C40 has sample 0x12 = 18, kept as 17, period
// 0x1AC = 428, which is index 24 and so note 60, and effect C with 64, a volume.
ZPNote ZPLoader_MOD::convert_cell(uint32_t w) {
	ZPNote n;
	const int sample = int((w >> 24) & 0xF0) | int((w >> 12) & 0x0F);
	n.instrument = (sample >= 1 && sample <= 31) ? uint8_t(sample - 1) : uint8_t(ZPNote::EMPTY);
	const int period = int((w >> 16) & 0xFFF);
	// Neither value is a pitch, so the note stays empty.
	if (period != 0 && period != 4095) {
		int k = 0;
		while (k < 72 && period_table[k] > period) {
			k++;
		}
		// Periods below the table's last entry take its highest note, 71 + 36.
		if (k == 72) {
			n.note = 107;
		} else if (period_table[k] == period || k == 0) {
			n.note = uint8_t(k + 36);
		} else {
			// Between two entries the nearer one wins. Period 445 lies 8 from 453 and 17 from 428,
			// so it becomes note 59; on a tie the higher note is taken.
			const int above = period_table[k - 1] - period;
			const int below = period - period_table[k];
			n.note = uint8_t(above < below ? k + 35 : k + 36);
		}
	}
	const int e = int((w >> 8) & 15);
	const int p = int(w & 0xFF);
	const int x = p >> 4;
	const int y = p & 15;
	// Commands are numbered from A as 0, the same numbering load_patterns makes of IT commands.
	auto set = [&](char p_letter, int p_param) {
		n.command = uint8_t(p_letter - 'A');
		n.parameter = uint8_t(p_param);
	};
	switch (e) {
		case 0x0:
			// Effect 0 with parameter 0 is how a cell without an effect looks, so only a nonzero
			// parameter makes an arpeggio.
			if (p) {
				set('J', p);
			}
			break;
		case 0x1:
			set('F', p);
			break;
		case 0x2:
			set('E', p);
			break;
		case 0x3:
			set('G', p);
			break;
		case 0x4:
			set('H', p);
			break;
		case 0x5:
			set('L', p);
			break;
		case 0x6:
			set('K', p);
			break;
		case 0x7:
			set('R', p);
			break;
		case 0x8:
			set('X', p);
			break;
		case 0x9:
			set('O', p);
			break;
		case 0xA:
			set('D', p);
			break;
		case 0xB:
			set('B', p);
			break;
		// Volume has its own field in the note, so it leaves the command free. It is limited to
		// 64.
		case 0xC:
			n.volume = uint8_t(p > 64 ? 64 : p);
			break;
		// The row is written as two decimal digits: 0x12 means row 12, not 18.
		case 0xD:
			set('C', x * 10 + y);
			break;
		case 0xE:
			// Effect E holds a second effect number in the upper digit, leaving the lower one as
			// the value.
			switch (x) {
				// An upper digit of F makes the slide a fine one, so E12 becomes F with 0xF2.
				case 0x1:
					set('F', 0xF0 | y);
					break;
				case 0x2:
					set('E', 0xF0 | y);
					break;
				case 0x4:
					set('S', 0x30 | (y & 3));
					break;
				case 0x6:
					set('S', 0xB0 | y);
					break;
				case 0x7:
					set('S', 0x40 | (y & 3));
					break;
				case 0x8:
					set('S', p);
					break;
				case 0x9:
					set('Q', y);
					break;
				// Fine volume slides carry F in the digit of the opposite direction: EA3 becomes D
				// with 0x3F, and EB3 becomes D with 0xF3.
				case 0xA:
					set('D', y * 16 + 15);
					break;
				case 0xB:
					set('D', 0xF0 | y);
					break;
				case 0xC:
					set('S', p);
					break;
				case 0xD:
					set('S', p);
					break;
				case 0xE:
					set('S', 0x60 | y);
					break;
				// The remaining subcommands have no counterpart set here and leave the command
				// empty.
				default:
					break;
			}
			break;
		// One effect covers both settings: below 32 it is the speed, from 32 up the tempo.
		case 0xF:
			set(p < 32 ? 'A' : 'T', p);
			break;
		default:
			break;
	}
	return n;
}

ZPLoader::Error ZPLoader_MOD::load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) {
	if (file->open(p_file, ZPFileAccessWrapper::READ)) {
		return FILE_OPEN_FAILED;
	}
	const uint64_t file_size = file->get_remaining();
	// The signature lies behind the sample headers and orders, so it is checked first and the song
	// is reset only once the file is recognized.
	file->seek(1080);
	char signature[4];
	file->get_byte_array((uint8_t *)signature, 4);
	const int channels = get_channels_of_signature(signature);
	if (channels == 0 || file->eof_reached()) {
		file->close();
		return FILE_NOT_RECOGNIZED;
	}
	file->seek(0);
	// MOD words are big-endian, so this must precede the first get_word below.
	file->set_endian_conversion(true);
	p_song->reset();
	p_song->set_instruments(false);
	char name[21];
	file->get_byte_array((uint8_t *)name, 20);
	name[20] = 0;
	p_song->set_name(name);
	p_song->set_old_effects(true);
	p_song->set_linear_slides(false);
	p_song->set_compatible_gxx(true);

	ZPSampleManager *sm = ZPSampleManager::get_singleton();
	// Remembers which samples have data and how many bytes each takes, for the pass after the
	// patterns; zero means nothing to read.
	uint32_t lengths[31];
	for (int j = 0; j < 31; j++) {
		char sname[23];
		file->get_byte_array((uint8_t *)sname, 22);
		sname[22] = 0;
		// Lengths are stored in 16-bit words. Doubled, they count bytes, which are also frames
		// here.
		const uint32_t length = uint32_t(file->get_word()) * 2;
		const uint8_t finetune = file->get_byte();
		const uint8_t volume = file->get_byte();
		const uint32_t loop_start = uint32_t(file->get_word()) * 2;
		const uint32_t loop_length = uint32_t(file->get_word());
		ZPSample *sample = p_song->get_sample(j);
		lengths[j] = 0;
		if (length > 0) {
			// Created at full length before the loop is set, because zp_set_sample_loop limits the
			// loop by the sample's size.
			const ZPSample_ID data = sm ? sm->create(false, false, int32_t(length)) : ZPSample_ID();
			if (data.is_null()) {
				file->close();
				return FILE_NO_MEMORY;
			}
			lengths[j] = length;
			// Still in words: a length of 0 or 1 is the format's way of saying no loop.
			if (loop_length > 1) {
				// The file gives a start and a length, the manager takes an end. Start word 100
				// and length 50 give a loop from 200 to 300.
				zp_set_sample_loop(sm, data, loop_start, int64_t(loop_start) + loop_length * 2, ZP_LOOP_FORWARD);
			}
			sm->set_c5_freq(data, fine_to_freq[finetune & 15]);
			sample->set_sample_data(data);
		}
		sample->set_name(sname);
		sample->set_default_volume(volume);
	}
	for (int c = 0; c < 64; c++) {
		p_song->set_channel_pan(c, (c % 4 == 0 || c % 4 == 3) ? 64 : 0);
	}
	const uint8_t song_length = file->get_byte();
	file->get_byte();
	uint8_t orders[128];
	file->get_byte_array(orders, 128);
	int patterns = 0;
	for (int j = 0; j < 128; j++) {
		if (j < song_length) {
			p_song->set_order(j, orders[j]);
			if (orders[j] + 1 > patterns) {
				patterns = orders[j] + 1;
			}
		} else {
			p_song->set_order(j, ZPSong::ORDER_END);
		}
	}
	// Steps over the signature, already examined, to the first pattern.
	file->get_dword();
	// Patterns past the song's 200 are read and dropped.
	std::vector<uint8_t> cells(size_t(channels) * 4 * 64);
	for (int p = 0; p < patterns; p++) {
		file->get_byte_array(cells.data(), int(cells.size()));
		// Skipped only after its bytes are read, since the sample data is found by reading on from
		// the last pattern.
		if (p >= ZPSong::MAX_PATTERNS) {
			continue;
		}
		ZPPattern *pattern = p_song->get_pattern(p);
		for (int row = 0; row < 64; row++) {
			for (int c = 0; c < channels; c++) {
				// Cells run across the channels and then down the rows: with 4 channels, row 2 of
				// channel 1 starts at byte (8 + 1) * 4 = 36.
				const uint8_t *b = &cells[(size_t(row) * channels + c) * 4];
				const uint32_t w = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
				pattern->set_note(uint8_t(c), uint16_t(row), convert_cell(w));
			}
		}
	}
	// Sample data: what the file holds of it; the rest stays silent.
	std::vector<uint8_t> raw;
	for (int j = 0; j < 31; j++) {
		if (!lengths[j]) {
			continue;
		}
		const uint64_t pos = file->get_pos();
		const uint64_t left = file_size > pos ? file_size - pos : 0;
		// Limits the read to what the file still holds, so a file cut short in its sample data
		// still loads.
		const uint32_t present = uint32_t(lengths[j] < left ? lengths[j] : left);
		raw.assign(present, 0);
		file->get_byte_array(raw.data(), int(present));
		// Made anew for each sample; its lock is released at the end of the pass.
		ZPSampleFrameWriter writer(sm, p_song->get_sample(j)->get_sample_data());
		for (uint32_t i = 0; i < present; i++) {
			// The writer takes 16-bit values, so the signed byte is scaled up: 0x80 becomes -32768
			// and 0x7F becomes 32512.
			writer.set(int(i), int16_t(int8_t(raw[i]) * 256));
		}
	}
	file->close();
	return FILE_OK;
}
