#pragma once

// Fixed-point stereo room reverb.
//
// A send signal (frames of two 32-bit values at 256 times 16-bit scale) runs
// through same-side and cross-side reflections with first-order low-pass
// feedback, four comb taps and two all-pass stages, all living in one ring
// of 32-bit values, and the result is added into the mix. Gains are signed
// Q15 (32768 = 1.0); every product is formed in 64 bits and truncated.
//
// Nine presets fix the gains and 24 ring positions. A preset position
// counts units of eight ring values at 44100 Hz; the active copy is scaled
// to values at the current rate, and the ring holds the largest scaled
// position plus one values. Changing the rate or the preset discards the
// tail.

#include <cstdint>

class ReverbSW {
public:
	enum ReverbMode {
		REVERB_MODE_ROOM,
		REVERB_MODE_STUDIO_SMALL,
		REVERB_MODE_STUDIO_MEDIUM,
		REVERB_MODE_STUDIO_LARGE,
		REVERB_MODE_HALL,
		REVERB_MODE_SPACE_ECHO,
		REVERB_MODE_ECHO,
		REVERB_MODE_DELAY,
		REVERB_MODE_HALF_ECHO,
		REVERB_MODE_MAX
	};

	// One preset; the positions follow the ten gains.
	struct ReverbParams {
		int32_t iir_gain, comb1_gain, comb2_gain, comb3_gain, comb4_gain, wall_gain, apf1_gain, apf2_gain,
				input_gain_l, input_gain_r;
		int32_t apf1_tap_l, apf1_tap_r, apf2_tap_l, apf2_tap_r, same_l, same_r, comb1_l, comb1_r, comb2_l, comb2_r,
				same_src_l, same_src_r, diff_l, diff_r, comb3_l, comb3_r, comb4_l, comb4_r, diff_src_l, diff_src_r,
				apf1_l, apf1_r, apf2_l, apf2_r;
	};
	static_assert(sizeof(ReverbParams) == 34 * 4, "ten gains and 24 positions");
	static constexpr int POSITION_COUNT = 24;

	static const ReverbParams reverb_param_modes[REVERB_MODE_MAX];

private:
	int32_t iir_same_l = 0, iir_diff_l = 0, iir_diff_r = 0, iir_same_r = 0;
	uint32_t buffer_pos = 0;
	ReverbParams *current_params = nullptr; // positions in ring values at mix_rate
	int32_t *buffer = nullptr;
	uint32_t buffer_size = 0;
	ReverbMode mode = REVERB_MODE_ROOM;
	int mix_rate = 1;

public:
	void set_mix_rate(int p_mix_rate);
	void set_mode(ReverbMode p_mode);
	void adjust_current_params();

	// Adds the reverb of p_frames frames of p_src into p_dst. Frame i is the
	// pair at index i << p_shift. True while the output is audible.
	bool process(const int32_t *p_src, int32_t *p_dst, int p_frames, int p_shift);

	uint32_t get_buffer_size() const { return buffer_size; }
	const ReverbParams *get_current_params() const { return current_params; }

	ReverbSW();
	~ReverbSW();
	ReverbSW(const ReverbSW &) = delete;
	ReverbSW &operator=(const ReverbSW &) = delete;
};
