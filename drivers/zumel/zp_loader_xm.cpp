// XM modules. Header: id text[17], name[20], 0x1A, tracker[20], version u16,
// header size u32, song length, restart, channels, patterns, instruments,
// flags, speed, BPM (u16 each, from 64), orders[256] at 80; patterns follow
// from 336 (header length u32, packing u8, rows u16, packed size u16, cells),
// then the instruments, each with its 40-byte sample headers and then the
// delta-coded data of those samples.

#include "drivers/zumel/zp_loader_xm.h"

#include <cstring>

#include "core/error_macros.h"
#include "drivers/zumel/zp_tables.h"

static constexpr int XM_MAX_SAMPLES_PER_INSTRUMENT = 16;
// Each point is a tick and a value, so 12 points fill the 24-word tables read for each envelope. A
// larger count in the file is cut to this, since it would index past them.
static constexpr int XM_MAX_ENVELOPE_POINTS = 12;

ZPLoader_XM::ZPLoader_XM(ZPFileAccessWrapper *p_file)
    : file(p_file), song(nullptr), file_size(0) {
	memset(&header, 0, sizeof(header));
}

// Notes 1 to 96 become 12 to 107, so 49 gives 60. load_instrument_internal fills its note map over
// that same range, and the two must change together. 0 and anything above 97 become EMPTY.
uint8_t ZPLoader_XM::convert_note(uint8_t p_note) {
	if (p_note == 97) {
		return ZPNote::NOTE_OFF;
	}
	if (p_note >= 1 && p_note <= 96) {
		return uint8_t(p_note + 11);
	}
	return ZPNote::EMPTY;
}

// Gives each family of volume-column commands its own range of the result: 0x40 gives volume 48,
// 0x63 gives 98, 0xC8 gives 162. Families that add y9 have ten steps, so a y above 9 is cut to 9
// and cannot run into the next range. A value with no case here, such as 0x00 or 0x51, gives
// EMPTY.
uint8_t ZPLoader_XM::convert_volume(uint8_t v) {
	const int y = v & 15;
	const int y9 = y < 9 ? y : 9;
	if (v >= 0x10 && v <= 0x50) {
		return uint8_t(v - 0x10);
	}
	switch (v >> 4) {
		case 0x6:
			return uint8_t(95 + y9);
		case 0x7:
			return uint8_t(85 + y9);
		case 0x8:
			return uint8_t(75 + y9);
		case 0x9:
			return uint8_t(65 + y9);
		case 0xB:
			return uint8_t(203 + y9);
		case 0xC: {
			// Spreads y over 0 to 64: 8 gives 520 / 15 = 34, and 15 gives 65, which the cap brings
			// back to 64.
			const int pan = y * 65 / 15;
			return uint8_t(128 + (pan < 64 ? pan : 64));
		}
		case 0xF:
			if (v != 0xFF) {
				// y is at most 14 here, which gives 193 + 126 / 15 = 201, still below the 203
				// where the 0xB family starts.
				return uint8_t(193 + y * 9 / 15);
			}
			return ZPNote::EMPTY;
		default:
			return ZPNote::EMPTY;
	}
}

// Rewrites one effect as a command letter, stored as its distance from 'A'. The note and volume of
// r_note must already be converted, because key off looks at the note and set volume replaces
// whatever the volume column gave. A type without a letter leaves the command EMPTY.
void ZPLoader_XM::convert_effect(uint8_t p_type, uint8_t p, ZPNote &r_note) {
	static const uint8_t letter_of[30] = {
		// 0 arpeggio is handled below; 255: no command.
		255, 'F', 'E', 'G', 'H', 'L', 'K', 'R', 'X', 'O', 'D', 'B', 255, 'C', 'S', 255,
		'V', 'W', 255, 255, 255, 255, 255, 255, 255, 'P', 255, 'Q', 255, 'I'
	};
	r_note.command = ZPNote::EMPTY;
	r_note.parameter = p;
	if (p_type == 0) {
		// Type 0 with parameter 0 is what a cell without an effect decodes to, so it must not turn
		// into an arpeggio.
		if (p) {
			r_note.command = 'J' - 'A';
		}
		return;
	}
	if (p_type == 0xF) {
		// The parameter picks the command: 0x1F still sets the speed, 0x20 is the first value
		// taken as a tempo.
		r_note.command = p < 32 ? 'A' - 'A' : 'T' - 'A';
		return;
	}
	if (p_type == 0xC) {
		// Set volume is the note's own volume, as in MOD files (the channel
		// volume command would scale every later note of the channel).
		r_note.volume = uint8_t(p > 64 ? 64 : p);
		return;
	}
	if (p_type == 20) {
		// A cell holds a single note value, so a note of its own wins over the key off.
		if (r_note.note == ZPNote::EMPTY) {
			r_note.note = ZPNote::NOTE_OFF;
		}
		return;
	}
	if (p_type == 0xE) {
		const int x = p >> 4;
		const int y = p & 15;
		// Sub-commands whose y of 0 means nothing.
		auto sub = [&](char p_letter, uint8_t p_param) {
			// The command is still EMPTY at this point; clearing the parameter as well keeps the
			// raw byte out of the cell.
			if (y == 0) {
				r_note.parameter = 0;
				return;
			}
			r_note.command = uint8_t(p_letter - 'A');
			r_note.parameter = p_param;
		};
		// Sub-commands 3 to 8 have other numbers in the song's encoding.
		auto s = [&](uint8_t p_param) {
			r_note.command = 'S' - 'A';
			r_note.parameter = p_param;
		};
		switch (x) {
			case 0x1:
				sub('F', uint8_t(0xF0 | y));
				break;
			case 0x3: // glissando control
				s(uint8_t(0x10 | y));
				break;
			case 0x4: // vibrato waveform
				// Two bits select the waveform, so a parameter of 0x46 becomes 0x32.
				s(uint8_t(0x30 | (y & 3)));
				break;
			case 0x5: // finetune
				s(uint8_t(0x20 | y));
				break;
			case 0x6: // pattern loop
				s(uint8_t(0xB0 | y));
				break;
			case 0x7: // tremolo waveform
				s(uint8_t(0x40 | (y & 3)));
				break;
			case 0x8: // panning
				s(uint8_t(0x80 | y));
				break;
			case 0x2:
				sub('E', uint8_t(0xF0 | y));
				break;
			case 0x9:
				sub('Q', uint8_t(y));
				break;
			case 0xA:
				// The nibble that holds F tells the direction of the fine slide: 0xA3 becomes 0x3F
				// (up), while 0xB3 becomes 0xF3 (down).
				sub('D', uint8_t(y * 16 + 15));
				break;
			case 0xB:
				sub('D', uint8_t(0xF0 | y));
				break;
			case 0xC:
				r_note.command = 'S' - 'A';
				r_note.parameter = uint8_t(0xC0 | y);
				break;
			case 0xD:
				r_note.command = 'S' - 'A';
				r_note.parameter = uint8_t(0xD0 | y);
				break;
			case 0xE:
				r_note.command = 'S' - 'A';
				r_note.parameter = uint8_t(0xE0 | y);
				break;
			default:
				r_note.command = 'S' - 'A';
				break;
		}
		return;
	}
	if (p_type < 30 && letter_of[p_type] != 255) {
		r_note.command = uint8_t(letter_of[p_type] - 'A');
	}
}

// Reads the file front to back: header, patterns, then instruments. A file that is not recognised
// returns before reset(), so the song keeps its contents; an instrument that fails later leaves
// the song partly loaded. p_sampleset has no effect.
ZPLoader::Error ZPLoader_XM::load_song(const char *p_file, ZPSong *p_song, bool p_sampleset) {
	song = p_song;
	if (file->open(p_file, ZPFileAccessWrapper::READ)) {
		return FILE_OPEN_FAILED;
	}
	file_size = file->get_remaining();
	uint8_t idtext[18];
	file->get_byte_array(idtext, 17);
	char name[21];
	file->get_byte_array((uint8_t *)name, 20);
	name[20] = 0;
	if (file->get_byte() != 0x1A) {
		file->close();
		return FILE_NOT_RECOGNIZED;
	}
	song->reset();
	song->set_name(name);
	uint8_t tracker[20];
	file->get_byte_array(tracker, 20);
	file->get_word();  // version
	file->get_dword(); // header size: the patterns start at 336 all the same
	header.songlength = file->get_word();
	file->get_word(); // restart
	header.channels_used = file->get_word();
	header.patterns_used = file->get_word();
	header.instruments_used = file->get_word();
	song->set_linear_slides(file->get_word() != 0);
	song->set_speed(file->get_word());
	song->set_tempo(file->get_word());
	song->set_instruments(true);
	uint8_t orders[256];
	// All 256 entries are read whatever the song length, which brings the position to 80 + 256 =
	// 336, where the patterns start.
	file->get_byte_array(orders, 256);
	for (int i = 0; i < header.songlength && i < ZPSong::MAX_ORDERS; i++) {
		song->set_order(i, orders[i]);
	}

	// Patterns: a pattern past the song's 200 is read and dropped.
	for (int p = 0; p < header.patterns_used; p++) {
		if (file->eof_reached()) {
			break;
		}
		file->get_dword();
		file->get_byte();
		const uint16_t rows = file->get_word();
		const uint16_t packed = file->get_word();
		ZPPattern *pattern = p < ZPSong::MAX_PATTERNS ? song->get_pattern(p) : nullptr;
		if (pattern) {
			// This must come before the cells, because set_note refuses rows at or past the
			// length. A count above MAX_LEN is cut there, which is why the cell loop also tests
			// get_length().
			pattern->set_length(rows);
		}
		if (packed == 0 || rows == 0) {
			continue;
		}
		const uint32_t end = file->get_pos() + packed;
		for (int r = 0; r < rows; r++) {
			for (int c = 0; c < header.channels_used; c++) {
				// Cells stop at the packed size and at the end of the file,
				// whatever the row and channel counts say.
				if (file->get_pos() >= end || file->eof_reached()) {
					// The break leaves the column loop alone; setting r ends the row loop too.
					r = rows;
					break;
				}
				ZPNote n;
				uint8_t note = 0, instrument = 0, volume = 0, type = 0, param = 0;
				// With bit 7 set, bits 0 to 4 tell which of the five fields follow: 0x83 is
				// followed by a note and an instrument. Otherwise the byte is itself the note and
				// the other four fields follow. Fields that are not read stay 0, which the
				// converters turn into EMPTY or no command.
				const uint8_t b = file->get_byte();
				if (b & 0x80) {
					if (b & 1) {
						note = file->get_byte();
					}
					if (b & 2) {
						instrument = file->get_byte();
					}
					if (b & 4) {
						volume = file->get_byte();
					}
					if (b & 8) {
						type = file->get_byte();
					}
					if (b & 16) {
						param = file->get_byte();
					}
				} else {
					note = b;
					instrument = file->get_byte();
					volume = file->get_byte();
					type = file->get_byte();
					param = file->get_byte();
				}
				n.note = convert_note(note);
				n.instrument = (instrument >= 1 && instrument <= 99) ? uint8_t(instrument - 1) : uint8_t(ZPNote::EMPTY);
				n.volume = convert_volume(volume);
				convert_effect(type, param, n);
				// Cells outside the song's pattern are decoded all the same, since their bytes
				// have to be consumed to reach the next cell.
				if (pattern && r < pattern->get_length() && c < ZPPattern::WIDTH) {
					pattern->set_note(uint8_t(c), uint16_t(r), n);
				}
			}
		}
		// Puts the reader at the next pattern header even when the cells took fewer or more bytes
		// than the packed size.
		file->seek(end);
	}

	for (int i = 0; i < header.instruments_used; i++) {
		if (file->eof_reached()) {
			break;
		}
		ZPInstrument *ins = i < ZPSong::MAX_INSTRUMENTS ? song->get_instrument(i) : nullptr;
		const uint32_t start = file->get_pos();
		const uint32_t size = file->get_dword();
		char iname[23];
		file->get_byte_array((uint8_t *)iname, 22);
		iname[22] = 0;
		file->get_byte();
		const uint16_t samples = file->get_word();
		if (!ins) {
			// Past the song's 99: skip the header, its sample headers and
			// their data.
			if (samples == 0) {
				file->seek(start + size);
				continue;
			}
			file->get_dword();
			file->seek(start + size);
			// Summed in 64 bits, because several 32-bit lengths could wrap a narrower total and
			// send the reader backwards. Each header is 40 bytes: the 4 of the length and the 36
			// skipped.
			uint64_t data = 0;
			for (int s = 0; s < samples; s++) {
				data += file->get_dword();
				file->seek(file->get_pos() + 36);
			}
			const uint64_t next = file->get_pos() + data;
			file->seek(uint32_t(next > file_size ? file_size : next));
			continue;
		}
		ins->set_name(iname);
		if (samples == 0) {
			// A size of 0 would seek back to the start of this same header, so the reader then
			// stays after the 29 bytes already read.
			if (size != 0) {
				file->seek(start + size);
			}
			continue;
		}
		const Error err = load_instrument_internal(ins, false, int(start), int(size), samples);
		if (err) {
			PRINT_ERROR("Error loading instrument");
			file->close();
			return err;
		}
	}
	file->close();
	return FILE_OK;
}

// Reads one instrument, from just after the sample count in a module or just after the version
// word in an XI file. An XI file gives its sample count later, so p_cpos, p_hsize and
// p_sample_number matter for modules alone. The work takes two passes, as the file stores all
// sample headers before the data: the first creates the samples and claims song slots, the second
// fills them in the same order. The caller must have set song and file_size and opened the file.
ZPLoader::Error ZPLoader_XM::load_instrument_internal(ZPInstrument *p_instr, bool p_xi, int p_cpos, int p_hsize, int p_sample_number) {
	ZPSampleManager *sm = ZPSampleManager::get_singleton();
	if (!p_xi) {
		file->get_dword(); // sample header size: taken as 40
	}
	uint8_t note_map[96];
	file->get_byte_array(note_map, 96);
	uint16_t vol_points[24];
	uint16_t pan_points[24];
	for (uint16_t &v : vol_points) {
		v = file->get_word();
	}
	for (uint16_t &v : pan_points) {
		v = file->get_word();
	}
	const uint8_t vol_count = file->get_byte();
	const uint8_t pan_count = file->get_byte();
	const uint8_t vol_sustain = file->get_byte();
	const uint8_t vol_loop_begin = file->get_byte();
	const uint8_t vol_loop_end = file->get_byte();
	const uint8_t pan_sustain = file->get_byte();
	const uint8_t pan_loop_begin = file->get_byte();
	const uint8_t pan_loop_end = file->get_byte();
	const uint8_t vol_type = file->get_byte();
	const uint8_t pan_type = file->get_byte();
	uint8_t vibrato[4];
	file->get_byte_array(vibrato, 4);
	const uint16_t fadeout = file->get_word();
	// 800 gives 50; 4096 and above give the limit of 256.
	p_instr->set_volume_fadeout(uint16_t(fadeout / 16 > 256 ? 256 : fadeout / 16));
	file->get_word();
	if (p_xi) {
		uint8_t reserved[20];
		file->get_byte_array(reserved, 20);
		p_sample_number = file->get_word();
	}

	// Both envelopes go through the same steps. offset moves pan values from 0..64 to -32..32, so
	// 48 becomes 16; fill is the value given to nodes added when the file has fewer than two.
	struct {
		ZPEnvelope *envelope;
		const uint16_t *points;
		uint8_t count, type, sustain, loop_begin, loop_end;
		int offset, fill;
	} envelopes[2] = {
		{ p_instr->get_volume_envelope(), vol_points, vol_count, vol_type, vol_sustain, vol_loop_begin, vol_loop_end, 0, 64 },
		{ p_instr->get_pan_envelope(), pan_points, pan_count, pan_type, pan_sustain, pan_loop_begin, pan_loop_end, -32, 0 },
	};
	for (auto &e : envelopes) {
		e.envelope->reset();
		e.envelope->set_enabled(e.type & 1);
		e.envelope->set_sustain_loop_enabled(e.type & 2);
		e.envelope->set_loop_enabled(e.type & 4);
		// The point tables hold 12.
		const int count = e.count < XM_MAX_ENVELOPE_POINTS ? e.count : XM_MAX_ENVELOPE_POINTS;
		for (int i = 0; i < count; i++) {
			e.envelope->add_position(e.points[i * 2], int(e.points[i * 2 + 1]) + e.offset, true);
		}
		// An envelope without points gets nodes at 0 and 20. When add_position refuses a place
		// with a negative result, bump moves the next try one tick on, so that the same request is
		// not repeated forever.
		for (int bump = 0; e.envelope->get_node_count() < 2;) {
			if (e.envelope->add_position(e.envelope->get_node_count() * 20 + bump, e.fill, true) < 0) {
				bump++;
			}
		}
		e.envelope->set_loop_begin(e.loop_begin);
		e.envelope->set_loop_end(e.loop_end);
		// Begin and end are the same point, so the sustain holds there.
		e.envelope->set_sustain_loop_begin(e.sustain);
		e.envelope->set_sustain_loop_end(e.sustain);
	}
	// Skips what the header holds beyond the fields read above. A header size that ends earlier
	// does not move the reader back.
	if (!p_xi && uint32_t(file->get_pos()) < uint32_t(p_cpos + p_hsize)) {
		file->seek(uint32_t(p_cpos + p_hsize));
	}

	// Sample headers. The note map names at most 16 samples: later headers
	// are read for their data length and their data skipped.
	struct SampleInfo {
		// Index into the song's samples, or -1 when no data was created; both loops after the
		// headers test it.
		int slot;
		uint32_t length; // frames
		bool is16;
		uint64_t data_bytes;
	} info[XM_MAX_SAMPLES_PER_INSTRUMENT];
	uint64_t skipped_bytes = 0;
	for (int s = 0; s < p_sample_number; s++) {
		uint32_t length = file->get_dword();
		uint32_t loop_start = file->get_dword();
		uint32_t loop_length = file->get_dword();
		const uint8_t volume = file->get_byte();
		const int8_t finetune = int8_t(file->get_byte());
		const uint8_t type = file->get_byte();
		const uint8_t pan = file->get_byte();
		const int8_t relative = int8_t(file->get_byte());
		file->get_byte();
		char sname[23];
		file->get_byte_array((uint8_t *)sname, 22);
		sname[22] = 0;
		if (s >= XM_MAX_SAMPLES_PER_INSTRUMENT) {
			skipped_bytes += length;
			continue;
		}
		int slot = -1;
		for (int i = 0; i < ZPSong::MAX_SAMPLES; i++) {
			// A slot is free while its sample data is null. set_sample_data at the end of each
			// round marks it as taken, so the next header finds another one.
			if (song->get_sample(i)->get_sample_data().is_null()) {
				slot = i;
				break;
			}
		}
		if (slot < 0) {
			return FILE_CORRUPTED;
		}
		const bool is16 = type & 16;
		// Kept in bytes, before the halving, because the second pass steps through the file with
		// it: 7 bytes of 16-bit data are 3 frames, yet the next sample starts 7 bytes on.
		info[s].data_bytes = length;
		if (is16) {
			length /= 2;
			loop_start /= 2;
			loop_length /= 2;
		}
		info[s].slot = slot;
		info[s].is16 = is16;
		info[s].length = length;
		ZPSample *sample = song->get_sample(slot);
		sample->set_default_volume(volume);
		// Scales 0..255 to 0..64: 128 gives 32.
		sample->set_pan(uint8_t(pan * 64 / 255));
		sample->set_pan_enabled(true);
		sample->set_name(sname);
		// The data follows the headers: a length beyond the file is refused.
		const uint64_t pos = file->get_pos();
		ZPSample_ID data;
		// Tested before create() so that a false length cannot ask for more memory than the file
		// could fill. A length of 0 or a missing manager also leaves data null.
		if (sm && length > 0 && uint64_t(info[s].data_bytes) <= (file_size > pos ? file_size - pos : 0)) {
			data = sm->create(is16, false, int32_t(length));
		}
		if (!data.is_null()) {
			// Relative note and finetune: 8363 Hz for 0 and 0.
			const int32_t period = ZPTables::get_linear_period(2 * relative + 96, finetune);
			sm->set_c5_freq(data, int32_t(ZPTables::get_linear_frequency(period)));
			ZPSample_Loop_Type loop = ZP_LOOP_NONE;
			// The low two bits select the loop: 1 is forward, 2 and 3 are both bidirectional.
			if ((type & 3) == 1) {
				loop = ZP_LOOP_FORWARD;
			} else if (type & 2) {
				loop = ZP_LOOP_BIDI;
			}
			zp_set_sample_loop(sm, data, loop_start, int64_t(loop_start) + loop_length, loop);
		} else {
			// A sample without data takes no slot.
			info[s].slot = -1;
		}
		sample->set_sample_data(data);
	}

	const int headers = p_sample_number < XM_MAX_SAMPLES_PER_INSTRUMENT ? p_sample_number : int(XM_MAX_SAMPLES_PER_INSTRUMENT);
	for (int s = 0; s < headers; s++) {
		const uint32_t start = file->get_pos();
		if (info[s].slot >= 0) {
			const ZPSample_ID data = song->get_sample(info[s].slot)->get_sample_data();
			ZPSampleFrameWriter writer(sm, data);
			if (info[s].is16) {
				// Each stored value is the difference from the frame before, and the sum has to
				// wrap at the sample's own width. In 8 bits, 100 and 100 give 100 and then -56,
				// written as -14336.
				int16_t sum = 0;
				for (uint32_t i = 0; i < info[s].length; i++) {
					sum = int16_t(sum + int16_t(file->get_word()));
					writer.set(int(i), sum);
				}
			} else {
				int8_t sum = 0;
				for (uint32_t i = 0; i < info[s].length; i++) {
					sum = int8_t(sum + int8_t(file->get_byte()));
					writer.set(int(i), int16_t(sum * 256));
				}
			}
		}
		// Counted from the start of this sample, not from where reading stopped, so samples
		// without a slot are stepped over too.
		const uint64_t next = uint64_t(start) + info[s].data_bytes;
		file->seek(uint32_t(next > file_size ? file_size : next));
	}
	if (skipped_bytes) {
		const uint64_t next = uint64_t(file->get_pos()) + skipped_bytes;
		file->seek(uint32_t(next > file_size ? file_size : next));
	}

	// Entry 0 of the map belongs to note 12. The test against headers has to come before info[s]
	// is read, as entries past the headers were never filled in. A note whose sample has no slot
	// is not assigned.
	for (int note = 12; note < 108; note++) {
		const uint8_t s = note_map[note - 12];
		if (s < headers && s < XM_MAX_SAMPLES_PER_INSTRUMENT && info[s].slot >= 0) {
			p_instr->set_sample_number(uint8_t(note), uint8_t(info[s].slot));
		}
	}
	return FILE_OK;
}

// Loads one XI file into a song that is in use: nothing is reset, and the samples go to slots that
// are still free. A bad index returns before the file is opened.
ZPLoader::Error ZPLoader_XM::load_instrument(const char *p_file, ZPSong *p_song, int p_instr_idx) {
	if (p_instr_idx < 0 || p_instr_idx >= ZPSong::MAX_INSTRUMENTS) {
		PRINT_ERROR("Index p_instr_idx out of size (ZPSong::MAX_INSTRUMENTS).");
		return FILE_OPEN_FAILED;
	}
	if (file->open(p_file, ZPFileAccessWrapper::READ)) {
		return FILE_OPEN_FAILED;
	}
	file_size = file->get_remaining();
	song = p_song;
	uint8_t id[21];
	file->get_byte_array(id, 21);
	if (memcmp(id, "Extended", 8) != 0) {
		file->close();
		return FILE_NOT_RECOGNIZED;
	}
	char name[23];
	file->get_byte_array((uint8_t *)name, 22);
	name[22] = 0;
	ZPInstrument *ins = p_song->get_instrument(p_instr_idx);
	ins->set_name(name);
	file->get_byte();
	uint8_t tracker[20];
	file->get_byte_array(tracker, 20);
	file->get_word();
	const Error err = load_instrument_internal(ins, true, 0, 0);
	file->close();
	return err ? FILE_CORRUPTED : FILE_OK;
}
