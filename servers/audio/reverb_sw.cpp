/*
 * Adds a simulated room to a stereo signal, one frame at a time, by reading and writing fixed
 * offsets in a ring of past values. A change of rate or mode copies a preset, scales its positions
 * and builds a cleared ring to fit; process then walks that ring, moving buffer_pos on by one
 * value per frame. The ring and the four iir_ values carry the tail from one process call to the
 * next. Until a setter has changed the rate or the mode there is no ring, and process returns
 * false without touching its output.
 */
#include "servers/audio/reverb_sw.h"

#include <cstring>

#include "core/os/memory.h"

// Columns of the preset table, in ReverbMode order.
const ReverbSW::ReverbParams ReverbSW::reverb_param_modes[REVERB_MODE_MAX] = {
	// Room
	{ 28032, 21688, -16688, 0, 0, -17792, 22528, 21248, -32768, -32768,
			311, 185, 93, 1, 1238, 819, 1008, 551, 884, 495, 820, 437, 0, 0, 0, 0, 0, 0, 0, 0, 436, 310, 184, 92 },
	// Studio small
	{ 28912, 20392, -17184, 17424, -16144, -25600, 21120, 20160, -32768, -32768,
			129, 77, 39, 1, 996, 795, 932, 687, 882, 614, 796, 605, 604, 398, 559, 309, 466, 183, 399, 181, 180, 128, 76, 38 },
	// Studio medium
	{ 28912, 20392, -17184, 17680, -16656, -19264, 21120, 20160, -32768, -32768,
			435, 257, 129, 1, 2308, 1899, 2084, 1631, 1954, 1558, 1900, 1517, 1516, 1070, 1295, 773, 1122, 695, 1071, 613, 612, 434, 256, 128 },
	// Studio large
	{ 28512, 20392, -17184, 17680, -16656, -22912, 22144, 21184, -32768, -32768,
			569, 341, 171, 1, 3579, 2904, 3337, 2620, 3033, 2419, 2905, 2266, 2265, 1513, 2028, 1200, 1775, 978, 1514, 797, 796, 568, 340, 170 },
	// Hall
	{ 24576, 20480, 19456, -18432, -17408, -16384, 24576, 23552, -32768, -32768,
			1051, 629, 315, 1, 5562, 4539, 5314, 4285, 4540, 3521, 4544, 3523, 3520, 2497, 3012, 1985, 2560, 1741, 2498, 1473, 1472, 1050, 628, 314 },
	// Space echo
	{ 32256, 20480, -19456, -20480, 19456, -20480, 24576, 21504, -32768, -32768,
			1955, 1125, 563, 1, 7894, 6705, 7444, 6203, 7106, 5810, 6706, 5615, 5614, 4181, 4916, 3885, 4598, 3165, 4182, 2785, 2784, 1954, 1124, 562 },
	// Echo
	{ 32767, 32767, 0, 0, 0, -32512, 0, 0, -32768, -32768,
			4099, 4097, 3, 1, 8191, 4095, 4101, 5, 0, 0, 4101, 5, 0, 0, 0, 0, 0, 0, 0, 0, 4100, 4098, 4, 2 },
	// Delay
	{ 32767, 32767, 0, 0, 0, 0, 0, 0, -32768, -32768,
			4099, 4097, 3, 1, 8191, 4095, 4101, 5, 0, 0, 4101, 5, 0, 0, 0, 0, 0, 0, 0, 0, 4100, 4098, 4, 2 },
	// Half echo
	{ 28912, 20392, -17184, 17680, -16656, -31488, 24448, 21696, -32768, -32768,
			65, 41, 21, 1, 881, 687, 741, 479, 688, 471, 856, 618, 470, 286, 301, 177, 287, 89, 416, 227, 88, 64, 40, 20 },
};

// Treats the positions as one array, so the 24 fields must stay adjacent and in the same order as
// the enum in process; reordering only one of the two would swap taps silently.
static int32_t *_reverb_positions(ReverbSW::ReverbParams *p_params) {
	return &p_params->apf1_tap_l;
}

void ReverbSW::set_mix_rate(int p_mix_rate) {
	// An unchanged rate returns early because the rebuild clears the ring and would cut off a
	// sounding tail.
	if (p_mix_rate == mix_rate)
		return;
	mix_rate = p_mix_rate;
	adjust_current_params();
}

void ReverbSW::set_mode(ReverbMode p_mode) {
	if (p_mode == mode)
		return;
	mode = p_mode;
	adjust_current_params();
}

void ReverbSW::adjust_current_params() {
	if (!current_params)
		return;
	// The unsigned compare catches negative modes as well; an out-of-range mode takes the Room
	// preset.
	int m = (unsigned)mode < (unsigned)REVERB_MODE_MAX ? mode : REVERB_MODE_ROOM;
	*current_params = reverb_param_modes[m];
	int32_t *pos = _reverb_positions(current_params);
	int64_t largest = 0;
	int64_t rate = mix_rate > 0 ? mix_rate : 1;
	for (int i = 0; i < POSITION_COUNT; i++) {
		// Multiplied before dividing, and in 64 bits: 8191 * 48000 * 8 is 3145344000, too large
		// for int32_t. Room's largest position, 1238, becomes 9904 at 44100 Hz and 4952 at 22050
		// Hz.
		int64_t p = (int64_t)pos[i] * rate * 8 / 44100;
		pos[i] = (int32_t)p;
		if (p > largest)
			largest = p;
	}
	if (buffer)
		memdelete_arr(buffer);
	// The extra value makes the largest position a valid index: position 9904 needs a ring of
	// 9905.
	buffer_size = (uint32_t)(largest + 1);
	buffer = memnew_arr(int32_t, buffer_size);
	if (buffer)
		memset(buffer, 0, sizeof(int32_t) * buffer_size);
	else
		buffer_size = 0;
	// The filter states hold old sound too, so they are cleared together with the ring.
	iir_same_l = iir_diff_l = iir_diff_r = iir_same_r = 0;
	buffer_pos = 0;
}

// The Q15 product: formed in 64 bits, shifted arithmetically, truncated.
static inline int32_t _q15(int32_t p_a, int32_t p_g) {
	// The shift rounds down, not towards zero: -3 at gain 16384 gives -2.
	return (int32_t)(((int64_t)p_a * p_g) >> 15);
}

// Wrapping 32-bit arithmetic, as the network is specified to wrap.
static inline int32_t _wadd(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a + (uint32_t)p_b);
}

static inline int32_t _wsub(int32_t p_a, int32_t p_b) {
	return (int32_t)((uint32_t)p_a - (uint32_t)p_b);
}

bool ReverbSW::process(const int32_t *p_src, int32_t *p_dst, int p_frames, int p_shift) {
	if (!buffer || !current_params || p_frames <= 0)
		return false;

	const ReverbParams &P = *current_params;
	const int32_t *positions = &P.apf1_tap_l;
	uint32_t audible = 0;
	int done = 0;

	while (done < p_frames) {
		// A run as long as no position, counted from buffer_pos, passes the
		// end of the ring: inside it the ring is addressed linearly.
		uint32_t run = (uint32_t)(p_frames - done);
		// Each position leaves at least one value of room, so every pass makes progress. In a Room
		// ring of 9905 values with buffer_pos at 9000, position 744 lands on 9744 and limits the
		// run to 161 frames; the next run finds it wrapped to 0.
		for (int i = 0; i < POSITION_COUNT; i++) {
			uint32_t at = (buffer_pos + (uint32_t)positions[i]) % buffer_size;
			uint32_t room = buffer_size - at;
			if (room < run)
				run = room;
		}

		int32_t *b = buffer;
		uint32_t base = buffer_pos;
		// Offsets already wrapped once, so base + off stays inside the run.
		uint32_t off[POSITION_COUNT];
		for (int i = 0; i < POSITION_COUNT; i++) {
			uint32_t at = (base + (uint32_t)positions[i]) % buffer_size;
			off[i] = at;
		}
		enum {
			APF1_TAP_L,
			APF1_TAP_R,
			APF2_TAP_L,
			APF2_TAP_R,
			SAME_L,
			SAME_R,
			COMB1_L,
			COMB1_R,
			COMB2_L,
			COMB2_R,
			SAME_SRC_L,
			SAME_SRC_R,
			DIFF_L,
			DIFF_R,
			COMB3_L,
			COMB3_R,
			COMB4_L,
			COMB4_R,
			DIFF_SRC_L,
			DIFF_SRC_R,
			APF1_L,
			APF1_R,
			APF2_L,
			APF2_R
		};

		for (uint32_t j = 0; j < run; j++) {
			int64_t frame = (int64_t)(done + (int)j) << p_shift;
			// The shift by 8 brings the input down to 16-bit scale; the output is shifted back up
			// when it is mixed in.
			int32_t lin = _q15(p_src[frame] >> 8, P.input_gain_l);
			int32_t rin = _q15(p_src[frame + 1] >> 8, P.input_gain_r);

			// The state moves towards the damped echo plus the input by the fraction iir_gain,
			// three quarters for Hall's 24576. Room writes at 1238 and reads at 820, so a value
			// returns after (1238 - 820) * 8 = 3344 frames at 44100 Hz.
			iir_same_l = _wadd(iir_same_l, _q15(_wsub(_wadd(_q15(b[off[SAME_SRC_L] + j], P.wall_gain), lin), iir_same_l), P.iir_gain));
			iir_same_r = _wadd(iir_same_r, _q15(_wsub(_wadd(_q15(b[off[SAME_SRC_R] + j], P.wall_gain), rin), iir_same_r), P.iir_gain));
			b[off[SAME_L] + j] = iir_same_l;
			b[off[SAME_R] + j] = iir_same_r;

			// The cross-side path differs only in its source: left reads the right tap and right
			// reads the left one.
			iir_diff_l = _wadd(iir_diff_l, _q15(_wsub(_wadd(_q15(b[off[DIFF_SRC_R] + j], P.wall_gain), lin), iir_diff_l), P.iir_gain));
			iir_diff_r = _wadd(iir_diff_r, _q15(_wsub(_wadd(_q15(b[off[DIFF_SRC_L] + j], P.wall_gain), rin), iir_diff_r), P.iir_gain));
			b[off[DIFF_L] + j] = iir_diff_l;
			b[off[DIFF_R] + j] = iir_diff_r;

			int32_t L = _wadd(_wadd(_q15(b[off[COMB1_L] + j], P.comb1_gain), _q15(b[off[COMB2_L] + j], P.comb2_gain)),
					_wadd(_q15(b[off[COMB3_L] + j], P.comb3_gain), _q15(b[off[COMB4_L] + j], P.comb4_gain)));
			int32_t R = _wadd(_wadd(_q15(b[off[COMB1_R] + j], P.comb1_gain), _q15(b[off[COMB2_R] + j], P.comb2_gain)),
					_wadd(_q15(b[off[COMB3_R] + j], P.comb3_gain), _q15(b[off[COMB4_R] + j], P.comb4_gain)));

			int32_t tl = b[off[APF1_TAP_L] + j];
			int32_t tr = b[off[APF1_TAP_R] + j];
			// All-pass step: with Hall's gain of 24576, a tap of 1000 and no input, -750 is stored
			// and -563 + 1000 = 437 goes on. The stored value must be the one before the tap is
			// added back.
			L = _wsub(L, _q15(tl, P.apf1_gain));
			R = _wsub(R, _q15(tr, P.apf1_gain));
			b[off[APF1_L] + j] = L;
			b[off[APF1_R] + j] = R;
			L = _wadd(_q15(L, P.apf1_gain), tl);
			R = _wadd(_q15(R, P.apf1_gain), tr);

			tl = b[off[APF2_TAP_L] + j];
			tr = b[off[APF2_TAP_R] + j];
			L = _wsub(L, _q15(tl, P.apf2_gain));
			R = _wsub(R, _q15(tr, P.apf2_gain));
			b[off[APF2_L] + j] = L;
			b[off[APF2_R] + j] = R;
			L = _wadd(_q15(L, P.apf2_gain), tl);
			R = _wadd(_q15(R, P.apf2_gain), tr);

			p_dst[frame] = _wadd(p_dst[frame], (int32_t)((uint32_t)L << 8));
			p_dst[frame + 1] = _wadd(p_dst[frame + 1], (int32_t)((uint32_t)R << 8));
			// Magnitudes are taken in 64 bits because negating the lowest int32_t would overflow.
			audible |= (uint32_t)(L < 0 ? -(int64_t)L : L) | (uint32_t)(R < 0 ? -(int64_t)R : R);
		}

		done += (int)run;
		buffer_pos = (buffer_pos + run) % buffer_size;
	}

	// Values below 256 stay below 256 when ORed together, so the mask ignores a residue that
	// small.
	return (audible & 0x7FFFFF00u) != 0;
}

ReverbSW::ReverbSW() {
	current_params = memnew(ReverbParams);
	memset(current_params, 0, sizeof(ReverbParams));
}

ReverbSW::~ReverbSW() {
	if (buffer)
		memdelete_arr(buffer);
	memdelete(current_params);
}
