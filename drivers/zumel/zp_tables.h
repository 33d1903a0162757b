#pragma once

// Period and frequency arithmetic of the tracker player.
//
// Periods count pitch downwards. Linear periods: 64 units a semitone, note 60
// (120 half-semitones) at 5376. Logarithmic periods follow the classic
// 12-entry table scaled by the sample's C5 rate.

#include <cstdint>

class ZPTables {
public:
	// (288 - note2) * 32 - fine / 2; note2 counts half-semitones.
	static int32_t get_linear_period(int32_t p_note2, int32_t p_fine);
	// (table[note % 12] * 133808 >> note / 12) / speed. A speed below 1 is
	// taken as 8363 / 2 (a C5 rate of 0 or 1 would divide by zero).
	static int32_t get_log_period(int32_t p_note, int32_t p_speed);
	// Hz * 4 at period 5376 gives 16726. Negative periods give the highest
	// pitch of the table's first octave; shifts of 32 or more give 0.
	static uint32_t get_linear_frequency(int32_t p_period);
	// 14317456 / period; 14317456 for period 0 and below.
	static uint32_t get_old_frequency(int32_t p_period);

	static const uint32_t linear_frequency_table[768];
};
