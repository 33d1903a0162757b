/*
 * Keeps the state of tracker samples, envelopes and instruments consistent while they are edited,
 * copied and reset; each type's constructors run its reset. Sample data goes through the
 * ZPSampleManager singleton: reset gives it up, and a copy resets the target before requesting a
 * duplicate. Envelope insertion picks a slot by tick and leaves the final limits to set_position,
 * so inserting and moving nodes obey the same rules. Out-of-range ticks and values are clamped,
 * envelope edits with a bad node index do nothing, and instrument setters print an error and keep
 * the old value.
 */
#include "drivers/zumel/zp_instrument.h"

#include <cstring>

#include "core/error_macros.h"

// Copies at most 25 characters and zero-fills the rest of the 26 bytes.
static void zp_copy_name(char *r_dst, const char *p_src) {
	// Clearing first guarantees a terminator after at most 25 copied characters and turns a null
	// source into an empty name. The source must therefore not point into the destination.
	memset(r_dst, 0, 26);
	if (p_src) {
		for (int i = 0; i < 25 && p_src[i]; i++) {
			r_dst[i] = p_src[i];
		}
	}
}

// ---------------------------------------------------------------- ZPSample

void ZPSample::set_name(const char *p_name) {
	zp_copy_name(name, p_name);
}

void ZPSample::reset() {
	memset(name, 0, sizeof(name));
	default_volume = 64;
	global_volume = 64;
	pan_enabled = false;
	pan = 32;
	vibrato_type = VIBRATO_SINE;
	vibrato_speed = 0;
	vibrato_depth = 0;
	vibrato_rate = 0;
	// The handle is released before it is overwritten, since this object owns the data behind it.
	// Without a manager the handle is simply dropped.
	if (!sample_data.is_null() && ZPSampleManager::get_singleton()) {
		ZPSampleManager::get_singleton()->destroy(sample_data);
	}
	sample_data = ZPSample_ID();
}

void ZPSample::copy_from(const ZPSample &p_other) {
	// Self-assignment has to stop here, because the reset below would destroy the very data about
	// to be copied.
	if (this == &p_other) {
		return;
	}
	reset();
	memcpy(name, p_other.name, sizeof(name));
	default_volume = p_other.default_volume;
	global_volume = p_other.global_volume;
	pan_enabled = p_other.pan_enabled;
	pan = p_other.pan;
	vibrato_type = p_other.vibrato_type;
	vibrato_speed = p_other.vibrato_speed;
	vibrato_depth = p_other.vibrato_depth;
	vibrato_rate = p_other.vibrato_rate;
	// The manager fills in a separate handle, so that each sample can destroy its own data. If the
	// source has no data or there is no manager, the handle stays as reset left it.
	if (ZPSampleManager::get_singleton() && !p_other.sample_data.is_null()) {
		ZPSampleManager::get_singleton()->copy_to(p_other.sample_data, sample_data);
	}
}

ZPSample::ZPSample() {
	// The plain members have no initial values until this call. The only member reset reads before
	// writing is the handle, which must be null by default.
	reset();
}

ZPSample::ZPSample(const ZPSample &p_other) {
	reset();
	copy_from(p_other);
}

ZPSample &ZPSample::operator=(const ZPSample &p_other) {
	copy_from(p_other);
	return *this;
}

ZPSample::~ZPSample() {
	reset();
}

// -------------------------------------------------------------- ZPEnvelope

int ZPEnvelope::add_position(int p_pos, int p_value, bool p_move_loops) {
	if (node_count == MAX_POINTS) {
		return -1;
	}
	// Ticks end at 9999: a later tick is taken as 9999 before the search, so
	// two nodes past the end cannot both land there.
	if (p_pos > 9999) {
		p_pos = 9999;
	}
	if (p_pos < 0) {
		p_pos = 0;
	}
	int new_node = node_count;
	for (int i = 0; i < node_count; i++) {
		// Ticks must rise strictly, so a taken tick is refused before anything changes. A negative
		// position counts as 0 and is refused as soon as a first node exists.
		if (p_pos == node[i].tick_offset) {
			return -1;
		}
		if (node[i].tick_offset > p_pos) {
			new_node = i;
			break;
		}
	}
	// The count grows before the shift and before set_position, which rejects an index at or
	// beyond it.
	node_count++;
	if (p_move_loops) {
		uint8_t *marks[4] = { &loop_begin_node, &loop_end_node, &sustain_loop_begin_node, &sustain_loop_end_node };
		for (uint8_t *m : marks) {
			// Markers at or after the slot move along with their nodes. With nodes at ticks 0 and
			// 30 and a loop end of 1, inserting tick 10 takes slot 1 and the loop end becomes 2,
			// still naming tick 30.
			if (*m >= new_node) {
				(*m)++;
			}
		}
	}
	// Shifting from the end downwards copies each node before its place is overwritten.
	for (int i = node_count - 1; i > new_node; i--) {
		node[i] = node[i - 1];
	}
	set_position(new_node, p_pos, p_value);
	return new_node;
}

// Moves a node without letting it pass its neighbours, so indices and loop markers stay
// meaningful. With ticks 0, 10 and 20, moving node 1 to 25 puts it at 19, and moving it to -5 puts
// it at 1. Node 0 stays at tick 0 whatever is asked, and only its value changes.
void ZPEnvelope::set_position(int p_node, int p_pos, int p_value) {
	if (p_node < 0 || p_node >= node_count) {
		return;
	}
	if (p_node == 0) {
		p_pos = 0;
	} else if (node[p_node - 1].tick_offset >= p_pos) {
		p_pos = node[p_node - 1].tick_offset + 1;
	} else if (p_node < node_count - 1 && p_pos >= node[p_node + 1].tick_offset) {
		p_pos = node[p_node + 1].tick_offset - 1;
	}
	if (p_pos > 9998) {
		p_pos = 9999;
	}
	if (p_value > max_value) {
		p_value = max_value;
	}
	if (p_value < min_value) {
		p_value = min_value;
	}
	node[p_node].tick_offset = uint16_t(p_pos);
	node[p_node].value = int16_t(p_value);
}

void ZPEnvelope::del_position(int p_node) {
	// Node 0 cannot be deleted, as it anchors the curve at tick 0, and at least two nodes remain
	// so that there is a segment to interpolate.
	if (node_count <= 2 || p_node <= 0 || p_node >= node_count) {
		return;
	}
	uint8_t *marks[4] = { &loop_begin_node, &loop_end_node, &sustain_loop_begin_node, &sustain_loop_end_node };
	for (uint8_t *m : marks) {
		// A marker on the deleted node falls back to the node before it. Since the index is at
		// least 1 here, no marker can drop below 0.
		if (*m >= p_node) {
			(*m)--;
		}
	}
	for (int i = p_node; i < node_count - 1; i++) {
		node[i] = node[i + 1];
	}
	node_count--;
}

// Finds the segment around the position and interpolates in integers; past the last node the last
// value holds. NO_POINT lies outside the int8_t bounds on values, so callers can tell it from a
// real height.
int ZPEnvelope::get_height_at_pos(int p_pos) const {
	if (node_count == 0) {
		return NO_POINT;
	}
	if (p_pos > node[node_count - 1].tick_offset) {
		return node[node_count - 1].value;
	}
	if (node_count == 1) {
		return NO_POINT;
	}
	if (p_pos == 0) {
		return node[0].value;
	}
	int i = 1;
	while (i < node_count - 1 && node[i].tick_offset < p_pos) {
		i++;
	}
	const int t0 = node[i - 1].tick_offset;
	const int v0 = node[i - 1].value;
	int dt = node[i].tick_offset - t0;
	if (dt == 0) {
		dt = 1;
	}
	// Multiplying before dividing keeps the precision, and the quotient truncates toward zero.
	// From 64 at tick 0 to 0 at tick 30, position 10 gives 64 + (-640 / 30) = 64 - 21 = 43.
	return v0 + (p_pos - t0) * (node[i].value - v0) / dt;
}

// Same search as get_height_at_pos, but fractional positions count and nothing is truncated: the
// example there gives about 42.67 instead of 43.
float ZPEnvelope::get_interp_height_at_pos(float p_pos) const {
	if (node_count == 0) {
		return float(NO_POINT);
	}
	if (p_pos > node[node_count - 1].tick_offset) {
		return node[node_count - 1].value;
	}
	if (node_count == 1) {
		return float(NO_POINT);
	}
	if (p_pos == 0) {
		return node[0].value;
	}
	int i = 1;
	while (i < node_count - 1 && node[i].tick_offset < p_pos) {
		i++;
	}
	const float t0 = node[i - 1].tick_offset;
	const float v0 = node[i - 1].value;
	float dt = node[i].tick_offset - t0;
	if (dt == 0) {
		dt = 1;
	}
	return v0 + (p_pos - t0) * (node[i].value - v0) / dt;
}

const ZPEnvelope::Point &ZPEnvelope::get_node(int p_idx) const {
	if (p_idx < 0 || p_idx >= node_count) {
		// With no nodes this is slot 0, which reset has zeroed. The reference points into the
		// array, so later edits show through it.
		return node[node_count > 0 ? node_count - 1 : 0];
	}
	return node[p_idx];
}

void ZPEnvelope::set_loop_begin(int p_node) {
	if (p_node < 0 || p_node >= node_count) {
		return;
	}
	loop_begin_node = uint8_t(p_node);
	// The other end is dragged along to keep begin <= end: moving the begin of loop 1..2 to node 3
	// yields 3..3. The three setters below work the same way.
	if (loop_end_node < loop_begin_node) {
		loop_end_node = loop_begin_node;
	}
}

void ZPEnvelope::set_loop_end(int p_node) {
	if (p_node < 0 || p_node >= node_count) {
		return;
	}
	loop_end_node = uint8_t(p_node);
	if (loop_end_node < loop_begin_node) {
		loop_begin_node = loop_end_node;
	}
}

void ZPEnvelope::set_sustain_loop_begin(int p_node) {
	if (p_node < 0 || p_node >= node_count) {
		return;
	}
	sustain_loop_begin_node = uint8_t(p_node);
	if (sustain_loop_end_node < sustain_loop_begin_node) {
		sustain_loop_end_node = sustain_loop_begin_node;
	}
}

void ZPEnvelope::set_sustain_loop_end(int p_node) {
	if (p_node < 0 || p_node >= node_count) {
		return;
	}
	sustain_loop_end_node = uint8_t(p_node);
	if (sustain_loop_end_node < sustain_loop_begin_node) {
		sustain_loop_begin_node = sustain_loop_end_node;
	}
}

void ZPEnvelope::reset() {
	memset(node, 0, sizeof(node));
	node_count = 0;
	on = false;
	carry = false;
	loop_on = false;
	loop_begin_node = 0;
	loop_end_node = 0;
	sustain_loop_on = false;
	sustain_loop_begin_node = 0;
	sustain_loop_end_node = 0;
}

// ------------------------------------------------------------ ZPInstrument

void ZPInstrument::set_name(const char *p_name) {
	zp_copy_name(name, p_name);
}

void ZPInstrument::set_sample_number(uint8_t p_note, uint8_t p_sample_id) {
	if (p_note >= MAX_NOTES) {
		PRINT_ERROR("Condition ' p_note>=ZPNote::NOTES ' is true.");
		return;
	}
	// 255 must get past the range check, because it marks a note without a sample.
	if (p_sample_id > 99 && p_sample_id != 255) {
		PRINT_ERROR("Condition ' p_sample_id>ZPSong::MAX_SAMPLES && p_sample_id!=ZPNote::EMPTY ' is true.");
		return;
	}
	sample_number[p_note] = p_sample_id;
}

uint8_t ZPInstrument::get_sample_number(uint8_t p_note) const {
	if (p_note >= MAX_NOTES) {
		// The fallback 0 is also a valid sample number, so the result alone does not reveal a bad
		// note.
		PRINT_ERROR("Condition ' p_note>=ZPNote::NOTES ' is true. returned: 0");
		return 0;
	}
	return sample_number[p_note];
}

void ZPInstrument::set_note_number(uint8_t p_note, uint8_t p_note_id) {
	if (p_note >= MAX_NOTES) {
		PRINT_ERROR("Condition ' p_note>=ZPNote::NOTES ' is true.");
		return;
	}
	if (p_note_id >= MAX_NOTES && p_note_id != 255) {
		PRINT_ERROR("Condition ' p_note_id>=ZPNote::NOTES && p_note_id!=ZPNote::EMPTY ' is true.");
		return;
	}
	note_number[p_note] = p_note_id;
}

uint8_t ZPInstrument::get_note_number(uint8_t p_note) const {
	if (p_note >= MAX_NOTES) {
		PRINT_ERROR("Condition ' p_note>=ZPNote::NOTES ' is true. returned: 0");
		return 0;
	}
	return note_number[p_note];
}

void ZPInstrument::set_volume_global_amount(uint8_t p_amount) {
	if (p_amount > MAX_VOLUME) {
		PRINT_ERROR("Condition ' p_amount>MAX_VOLUME ' is true.");
		return;
	}
	volume_global_amount = p_amount;
}

void ZPInstrument::set_volume_fadeout(uint16_t p_amount) {
	// The limit of 256 itself is allowed, which is why the amount is 16 bits wide.
	if (p_amount > MAX_FADEOUT) {
		PRINT_ERROR("Condition ' p_amount>MAX_FADEOUT ' is true.");
		return;
	}
	volume_fadeout = p_amount;
}

void ZPInstrument::set_volume_random_variation(uint8_t p_amount) {
	if (p_amount > MAX_VOLUME_RANDOM) {
		PRINT_ERROR("Condition ' p_amount>MAX_VOLUME_RANDOM ' is true.");
		return;
	}
	volume_random_variation = p_amount;
}

void ZPInstrument::set_pan_default_amount(uint8_t p_amount) {
	if (p_amount > MAX_PAN) {
		PRINT_ERROR("Condition ' p_amount>MAX_PAN ' is true.");
		return;
	}
	pan_default_amount = p_amount;
}

void ZPInstrument::set_pan_pitch_separation(int8_t p_amount) {
	if (p_amount < -32) {
		PRINT_ERROR("Condition ' p_amount<-32 ' is true.");
		return;
	}
	if (p_amount > 32) {
		PRINT_ERROR("Condition ' p_amount>32 ' is true.");
		return;
	}
	pan_pitch_separation = p_amount;
}

void ZPInstrument::set_pan_pitch_center(uint8_t p_amount) {
	if (p_amount >= MAX_NOTES) {
		PRINT_ERROR("Condition ' p_amount>=ZPNote::NOTES ' is true.");
		return;
	}
	pan_pitch_center = p_amount;
}

void ZPInstrument::set_pan_random_variation(uint8_t p_amount) {
	if (p_amount > MAX_PAN_RANDOM) {
		PRINT_ERROR("Condition ' p_amount>MAX_PAN_RANDOM ' is true.");
		return;
	}
	pan_random_variation = p_amount;
}

void ZPInstrument::set_filter_default_cutoff(uint8_t p_amount) {
	if (p_amount > MAX_FILTER_CUTOFF) {
		PRINT_ERROR("Condition ' p_amount>MAX_FILTER_CUTOFF ' is true.");
		return;
	}
	filter_default_cutoff = p_amount;
}

void ZPInstrument::set_filter_default_resonance(uint8_t p_amount) {
	if (p_amount > MAX_FILTER_RESONANCE) {
		PRINT_ERROR("Condition ' p_amount>MAX_FILTER_RESONANCE ' is true.");
		return;
	}
	filter_default_resonance = p_amount;
}

void ZPInstrument::reset() {
	memset(name, 0, sizeof(name));
	NNA_type = NNA_NOTE_CUT;
	DC_type = DCT_DISABLED;
	DC_action = DCA_NOTE_CUT;
	for (int i = 0; i < MAX_NOTES; i++) {
		sample_number[i] = 255;
		// Each note starts out playing itself, while having no sample yet.
		note_number[i] = uint8_t(i);
	}

	volume_envelope.reset();
	// Bounds must be set before nodes are added, since insertion clamps to them: a new envelope
	// has both at 0 and would store 64 as 0.
	volume_envelope.set_max(64);
	volume_envelope.set_min(0);
	// Passing false keeps the loop markers at node 0, where reset put them. The two equal nodes
	// make a flat curve that reads 64 at any tick from 0 on.
	volume_envelope.add_position(0, 64, false);
	volume_envelope.add_position(30, 64, false);
	volume_global_amount = MAX_VOLUME;
	volume_fadeout = 0;
	volume_random_variation = 0;

	pan_envelope.reset();
	pan_envelope.set_max(32);
	pan_envelope.set_min(-32);
	pan_envelope.add_position(0, 0, false);
	pan_envelope.add_position(30, 0, false);
	pan_default_enabled = false;
	pan_default_amount = 32;
	pan_pitch_separation = 0;
	pan_pitch_center = 48;
	pan_random_variation = 0;

	pitch_envelope.reset();
	pitch_envelope.set_max(32);
	pitch_envelope.set_min(-32);
	pitch_envelope.add_position(0, 0, false);
	pitch_envelope.add_position(30, 0, false);
	pitch_use_as_filter = false;
	default_cutoff_on = false;
	filter_default_cutoff = 0;
	default_resonance_on = false;
	filter_default_resonance = 0;
}

bool ZPInstrument::is_empty() const {
	// Only the sample map decides: a name or edited envelopes do not make an instrument count as
	// used.
	for (int i = 0; i < MAX_NOTES; i++) {
		if (sample_number[i] != 255) {
			return false;
		}
	}
	return true;
}

ZPInstrument::ZPInstrument() {
	reset();
}
