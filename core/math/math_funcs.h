/*
 * Math: the scalar toolbox of the engine.
 *
 * Every function is static and works in `double`. The one piece of state is
 * the global pseudo-random generator: a single unsigned 32-bit word, 1 at
 * process start and seeded to 1234567 by the OS object. It steps with the
 * minimal-standard multiplier 16807 in Schrage's form, but keeps the raw
 * 32-bit result as the next state even when it is negative as a signed
 * number; only the output is masked to 31 bits. Sequences that scripts
 * reproduce from a seed depend on exactly that step. The generator is not
 * locked: it belongs to the main thread, and other threads keep their own
 * state word and call rand_from_seed().
 */
#ifndef ORVANE_CORE_MATH_MATH_FUNCS_H
#define ORVANE_CORE_MATH_MATH_FUNCS_H

#include "core/math/math_defs.h"

#include <cmath>
#include <cstdint>

class Math {
	static uint32_t default_seed;

public:
	// Largest generator output and its reciprocal, used by randf()/random().
	static constexpr uint32_t RANDOM_MAX = 2147483647;
	static constexpr double RANDOM_MAX_INV = 4.656612875245797e-10;

	Math() = delete;

	static inline double sin(double p_x) { return std::sin(p_x); }
	static inline double cos(double p_x) { return std::cos(p_x); }
	static inline double tan(double p_x) { return std::tan(p_x); }
	static inline double sinh(double p_x) { return std::sinh(p_x); }
	static inline double cosh(double p_x) { return std::cosh(p_x); }
	static inline double tanh(double p_x) { return std::tanh(p_x); }
	static inline double asin(double p_x) { return std::asin(p_x); }
	static inline double acos(double p_x) { return std::acos(p_x); }
	static inline double atan(double p_x) { return std::atan(p_x); }
	// Standard order: y first.
	static inline double atan2(double p_y, double p_x) { return std::atan2(p_y, p_x); }
	static inline double sqrt(double p_x) { return std::sqrt(p_x); }
	static inline double fmod(double p_x, double p_y) { return std::fmod(p_x, p_y); }
	static inline double floor(double p_x) { return std::floor(p_x); }
	static inline double ceil(double p_x) { return std::ceil(p_x); }
	static inline double pow(double p_base, double p_exp) { return std::pow(p_base, p_exp); }
	static inline double exp(double p_x) { return std::exp(p_x); }
	// Natural logarithm.
	static inline double log(double p_x) { return std::log(p_x); }
	static inline double abs(double p_x) { return std::fabs(p_x); }

	// fmod() with a result of the sign of y for negative x: an exact negative
	// multiple of y gives y, not 0 (fposmod(-2, 1) == 1).
	static double fposmod(double p_x, double p_y);

	static inline double deg2rad(double p_y) { return p_y * 0.017453292519943295; }
	static inline double rad2deg(double p_y) { return p_y * 57.29577951308232; }
	// Amplitude to decibels (20 / ln 10) and back (ln 10 / 20).
	static inline double linear2db(double p_linear) { return std::log(p_linear) * 8.685889638065037; }
	static inline double db2linear(double p_db) { return std::exp(p_db * 0.11512925464970228); }

	// Halves away from zero; round(0) is -0.
	static double round(double p_val);
	// Number of decimals of p_step, 0..4.
	static int decimals(double p_step);
	// Moves p_value toward 0 by p_amount * p_step without crossing it.
	static double dectime(double p_value, double p_amount, double p_step);
	static double ease(double p_x, double p_c);
	// Nearest multiple of p_step, halves toward +infinity; a zero step keeps
	// the value.
	static double stepify(double p_value, double p_step);

	static inline bool is_nan(double p_val) { return std::isnan(p_val); }
	static inline bool is_inf(double p_val) { return std::isinf(p_val); }

	// First entry of the prime table strictly above p_val (5 for p_val <= 4);
	// reports and returns 0 past the last entry.
	static uint32_t larger_prime(uint32_t p_val);

	// Nearest integer, halves away from zero. NaN gives 0 and values outside
	// the int range saturate to INT_MIN / INT_MAX, so callers converting
	// untrusted pixels or samples never hit an undefined conversion.
	static inline int fast_ftoi(float p_a) {
		double a = p_a;
		if (!(a == a)) {
			return 0;
		}
		a = a > 0 ? a + 0.5 : a - 0.5;
		if (a >= 2147483648.0) {
			return 2147483647;
		}
		if (a <= -2147483649.0) {
			return -2147483647 - 1;
		}
		return int(a);
	}

	static void seed(uint32_t p_seed);
	// Seeds from the local time of day and the OS tick counter.
	static void randomize();
	static uint32_t rand_from_seed(uint32_t *p_seed);
	static uint32_t rand();
	static inline double randf() { return rand() * RANDOM_MAX_INV; }
	static double random(double p_from, double p_to);
};

// Catmull-Rom point at p_t (0 at p_1, 1 at p_2) of the curve through p_0 ..
// p_3, for any vector type with the arithmetic operators; the same
// expression, term for term, for every type.
template <class V>
inline V cubic_interpolate_points(const V &p_0, const V &p_1, const V &p_2, const V &p_3, real_t p_t) {
	real_t t = p_t;
	real_t t2 = t * t;
	real_t t3 = t2 * t;

	return ((p_1 * 2.0) +
	        (-p_0 + p_2) * t +
	        (p_0 * 2.0 - p_1 * 5.0 + p_2 * 4 - p_3) * t2 +
	        (-p_0 + p_1 * 3.0 - p_2 * 3.0 + p_3) * t3) *
	       0.5;
}

#endif
