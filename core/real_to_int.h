#ifndef REAL_TO_INT_H
#define REAL_TO_INT_H

#include <cstdint>

// The one rule by which the value type turns a real into an integer.
// Truncation toward zero, but defined for every input: NaN gives 0 and
// values beyond the target's range (infinities included) saturate at the
// nearest end. The narrower helpers truncate to 64 bits first and then keep
// the low bits, which is what "truncated, cut to N bits" means for the
// conversions of scripts and of the pooled arrays.

inline int64_t real_to_int64(double p_v) {
	if (p_v != p_v) {
		return 0;
	}
	// 2^63 is exactly representable; anything at or above it saturates.
	if (p_v >= 9223372036854775808.0) {
		return INT64_MAX;
	}
	if (p_v <= -9223372036854775808.0) {
		return INT64_MIN;
	}
	return (int64_t)p_v;
}

inline uint64_t real_to_uint64(double p_v) {
	if (p_v != p_v) {
		return 0;
	}
	if (p_v >= 18446744073709551616.0) {
		return UINT64_MAX;
	}
	if (p_v >= 9223372036854775808.0) {
		return (uint64_t)p_v;
	}
	return (uint64_t)real_to_int64(p_v);
}

inline int32_t real_to_int32(double p_v) {
	if (p_v != p_v) {
		return 0;
	}
	if (p_v >= 2147483647.0) {
		return INT32_MAX;
	}
	if (p_v <= -2147483648.0) {
		return INT32_MIN;
	}
	return (int32_t)p_v;
}

// Truncated toward zero, then the low 16 or 8 bits (wrapping, not saturating:
// a colour channel of 1.5 gives 382, whose low byte is 126).
inline int16_t real_to_int16_wrap(double p_v) {
	return (int16_t)(uint16_t)(uint64_t)real_to_int64(p_v);
}

inline uint8_t real_to_uint8_wrap(double p_v) {
	return (uint8_t)(uint64_t)real_to_int64(p_v);
}

#endif // REAL_TO_INT_H
