// IT instruments: the 554-byte header ("IMPI", file name[13], new-note
// action, duplicate check type and action, fadeout u16, pitch-pan
// separation and centre, global volume, default pan, random volume and pan,
// tracker version u16, sample count, reserved, name[26], filter cutoff and
// resonance, MIDI settings[4], note map of 120 (note, sample) pairs at 64,
// then three 82-byte envelopes: flags, count, loop begin and end, sustain
// begin and end, 25 nodes of (signed value, u16 tick), a reserved byte).

#include "drivers/zumel/zp_loader_it.h"

#include <cstring>

#include "core/error_macros.h"

// Reads instrument headers, either through a module's offset table or from a file holding one
// instrument and its samples. Both ways share one header reader, which walks the fixed layout in
// sequence and hands the three envelopes to load_envelope. The sample numbers in the note map fit
// a module's song directly. For a single instrument file they count that file's own samples, so
// each sample is placed in a free slot of the song first and the map is rewritten afterwards.
void ZPLoader_IT::load_envelope(ZPEnvelope *p_envelope, bool *p_has_filter_flag) {
	p_envelope->reset();
	const uint8_t flags = file->get_byte();
	uint8_t count = file->get_byte();
	const uint8_t loop_begin = file->get_byte();
	const uint8_t loop_end = file->get_byte();
	const uint8_t sustain_begin = file->get_byte();
	const uint8_t sustain_end = file->get_byte();
	struct {
		int8_t value;
		uint16_t tick;
	} nodes[ZPEnvelope::MAX_POINTS];
	// The whole node table is read whatever the count says, because the next field starts after
	// it: 6 + 25 * 3 + 1 = 82 bytes for each envelope.
	for (auto &n : nodes) {
		// Values are signed, since envelopes may reach below zero.
		n.value = int8_t(file->get_byte());
		n.tick = file->get_word();
	}
	// The node table holds 25.
	if (count > ZPEnvelope::MAX_POINTS) {
		count = ZPEnvelope::MAX_POINTS;
	}
	for (int i = 0; i < count; i++) {
		p_envelope->add_position(nodes[i].tick, nodes[i].value, true);
	}
	p_envelope->set_enabled(flags & 1);
	p_envelope->set_carry_enabled(flags & 8);
	p_envelope->set_loop_enabled(flags & 2);
	p_envelope->set_loop_begin(loop_begin);
	p_envelope->set_loop_end(loop_end);
	p_envelope->set_sustain_loop_enabled(flags & 4);
	p_envelope->set_sustain_loop_begin(sustain_begin);
	p_envelope->set_sustain_loop_end(sustain_end);
	if (p_has_filter_flag) {
		*p_has_filter_flag = flags & 0x80;
	}
	file->get_byte();
	// At least two nodes. A taken tick moves the new node one further on, so
	// the filling always ends.
	const int fill_value = p_envelope->get_min() == 0 ? 64 : 0;
	for (int bump = 0; p_envelope->get_node_count() < 2;) {
		if (p_envelope->add_position(p_envelope->get_node_count() * 30 + bump, fill_value, true) < 0) {
			bump++;
		}
	}
}

// Reads one header from the current position; p_samples, when given, receives the number of
// samples stored with the instrument. Values outside an enumeration are skipped before the cast,
// so the instrument keeps its earlier setting.
ZPLoader::Error ZPLoader_IT::load_instrument(ZPInstrument *p_instrument, int *p_samples) {
	char id[4];
	file->get_byte_array((uint8_t *)id, 4);
	if (memcmp(id, "IMPI", 4) != 0) {
		PRINT_ERROR("IT ZPLoader ZPInstrument: Failed Identifier");
		return FILE_NOT_RECOGNIZED;
	}
	uint8_t skip[13];
	file->get_byte_array(skip, 13);
	const uint8_t nna = file->get_byte();
	if (nna <= 3) {
		p_instrument->set_NNA_type(ZPInstrument::NNA_Type(nna));
	}
	const uint8_t dct = file->get_byte();
	if (dct <= 3) {
		p_instrument->set_DC_type(ZPInstrument::DC_Type(dct));
	}
	const uint8_t dca = file->get_byte();
	if (dca <= 2) {
		p_instrument->set_DC_action(ZPInstrument::DC_Action(dca));
	}
	const uint16_t fadeout = file->get_word();
	// The fadeout is limited to 256.
	p_instrument->set_volume_fadeout(fadeout > 256 ? 256 : fadeout);
	p_instrument->set_pan_pitch_separation(int8_t(file->get_byte()));
	p_instrument->set_pan_pitch_center(file->get_byte());
	p_instrument->set_volume_global_amount(file->get_byte());
	const uint8_t pan = file->get_byte();
	p_instrument->set_pan_default_amount(pan & 0x7F);
	// The top bit switches the default pan off, the reverse of the cutoff and resonance bits
	// below, where it switches the value on. 0x20 is pan 32 in use, and 0xA0 is pan 32 not in use.
	p_instrument->set_pan_default_enabled(!(pan & 0x80));
	p_instrument->set_volume_random_variation(file->get_byte());
	p_instrument->set_pan_random_variation(file->get_byte());
	file->get_word();
	const uint8_t samples = file->get_byte();
	if (p_samples) {
		*p_samples = samples;
	}
	file->get_byte();
	char name[27];
	file->get_byte_array((uint8_t *)name, 26);
	name[26] = 0;
	p_instrument->set_name(name);
	const uint8_t cutoff = file->get_byte();
	p_instrument->set_filter_default_cutoff(cutoff & 0x7F);
	p_instrument->set_filter_use_default_cutoff(cutoff & 0x80);
	const uint8_t resonance = file->get_byte();
	p_instrument->set_filter_default_resonance(resonance & 0x7F);
	p_instrument->set_filter_use_default_resonance(resonance & 0x80);
	// The four MIDI bytes are skipped to reach the note map.
	file->get_dword();
	for (int k = 0; k < ZPNote::NOTES; k++) {
		const uint8_t note = file->get_byte();
		const int8_t sample = int8_t(file->get_byte());
		p_instrument->set_note_number(uint8_t(k), note >= ZPNote::NOTES ? 0 : note);
		// Samples are stored from 1 and kept from 0. The signed read makes bytes from 128 up
		// negative, so they become empty along with 0 and 100 to 127.
		p_instrument->set_sample_number(uint8_t(k), (sample >= 1 && sample <= 99) ? uint8_t(sample - 1) : uint8_t(ZPNote::EMPTY));
	}
	load_envelope(p_instrument->get_volume_envelope());
	load_envelope(p_instrument->get_pan_envelope());
	bool use_as_filter = false;
	// The third envelope serves pitch or filter, and only here is its top flag bit asked for.
	load_envelope(p_instrument->get_pitch_filter_envelope(), &use_as_filter);
	p_instrument->set_pitch_use_as_filter(use_as_filter);
	return FILE_OK;
}

ZPLoader::Error ZPLoader_IT::load_instruments() {
	// Entries beyond the song's table are not loaded, while table_offset still uses the header's
	// full count to find the tables after this one.
	for (int i = 0; i < header.insnum && i < ZPSong::MAX_INSTRUMENTS; i++) {
		file->seek(table_offset(0, i));
		const uint32_t offset = file->get_dword();
		file->seek(offset);
		// The table is sought anew on each pass, because reading an instrument leaves the file
		// behind that instrument's envelopes.
		const Error err = load_instrument(song->get_instrument(i));
		if (err) {
			return err;
		}
	}
	return FILE_OK;
}

// Loads an instrument file into slot p_instr_idx and its samples into song slots that hold no
// data. A bad index or a failed open leaves the song unchanged; after that the instrument is reset
// before anything is read into it.
ZPLoader::Error ZPLoader_IT::load_instrument(const char *p_file, ZPSong *p_song, int p_instr_idx) {
	if (p_instr_idx < 0 || p_instr_idx >= ZPSong::MAX_INSTRUMENTS) {
		PRINT_ERROR("Index p_instr_idx out of size (ZPSong::MAX_INSTRUMENTS).");
		return FILE_OPEN_FAILED;
	}
	if (file->open(p_file, ZPFileAccessWrapper::READ)) {
		return FILE_OPEN_FAILED;
	}
	file_size = file->get_remaining();
	// Clears what an earlier module load may have left, above all cmwt, which would make the
	// decompressor integrate the samples twice.
	memset(&header, 0, sizeof(header));
	song = p_song;
	ZPInstrument *ins = p_song->get_instrument(p_instr_idx);
	ins->reset();
	int samples = 0;
	Error err = load_instrument(ins, &samples);
	if (err) {
		file->close();
		return err;
	}
	// Maps the file's sample numbers to song slots, with 255 for not loaded. The count comes from
	// one byte, so 256 entries cover it.
	uint8_t slot_of[256];
	memset(slot_of, 255, sizeof(slot_of));
	for (int i = 0; i < samples; i++) {
		// Sample headers follow the instrument header, 80 bytes apart. The seek is needed for each
		// one, because loading a sample moves the file to its data.
		file->seek(554 + 80 * i);
		int slot = -1;
		for (int s = 0; s < ZPSong::MAX_SAMPLES; s++) {
			if (p_song->get_sample(s)->get_sample_data().is_null()) {
				slot = s;
				break;
			}
		}
		// With no free slot left, the remaining samples are not loaded.
		if (slot < 0) {
			break;
		}
		slot_of[i] = uint8_t(slot);
		err = load_sample(p_song->get_sample(slot));
		if (err) {
			file->close();
			return err;
		}
	}
	for (int k = 0; k < ZPNote::NOTES; k++) {
		const uint8_t s = ins->get_sample_number(uint8_t(k));
		// Only real sample numbers are translated; an empty entry stays empty. If the file's first
		// sample went to slot 5, a note stored with sample 1 was kept as 0 and now becomes 5.
		if (s < ZPSong::MAX_SAMPLES) {
			ins->set_sample_number(uint8_t(k), slot_of[s] == 255 ? 0 : slot_of[s]);
		}
	}
	file->close();
	return FILE_OK;
}
