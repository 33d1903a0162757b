/*
 * Math: rounding, easing, primes and the global generator.
 *
 * The generator state is one word (see math_funcs.h). Its step, on a state s:
 * 0 becomes 719435623 (and is the output); otherwise, with q = s / 127773 and
 * r = s % 127773, n = 16807 r - 2836 q in 32-bit wrap-around arithmetic, the
 * state becomes n as it is and the output is n & 0x7fffffff.
 */
#include "core/math/math_funcs.h"

#include "core/error_macros.h"
#include "core/os/os.h"

uint32_t Math::default_seed = 1;

// 29 primes, each close to double its predecessor, for hash table sizes;
// the 0 ends the table.
static const uint32_t primes[30] = {
	5, 13, 23, 47, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157,
	98317, 196613, 393241, 786433, 1572869, 3145739, 6291469, 12582917,
	25165843, 50331653, 100663319, 201326611, 402653189, 805306457,
	1610612741, 0
};

double Math::fposmod(double p_x, double p_y) {
	if (p_x >= 0) {
		return Math::fmod(p_x, p_y);
	}
	return p_y - Math::fmod(-p_x, p_y);
}

double Math::round(double p_val) {
	if (p_val > 0) {
		return ::floor(p_val + 0.5);
	}
	return -::floor(0.5 - p_val);
}

int Math::decimals(double p_step) {
	int max = 4;
	int count = 0;
	while (p_step - Math::floor(p_step) != 0.0 && count < max) {
		p_step *= 10.0;
		count++;
	}
	return count;
}

double Math::dectime(double p_value, double p_amount, double p_step) {
	double sgn = p_value < 0 ? -1.0 : 1.0;
	// The magnitude is taken at single precision, as the value types hold it.
	double m = Math::abs(float(p_value)) - p_amount * p_step;
	if (m < 0) {
		m = 0;
	}
	return m * sgn;
}

double Math::ease(double p_x, double p_c) {
	if (p_x < 0) {
		p_x = 0;
	} else if (p_x > 1.0) {
		p_x = 1.0;
	}
	if (p_c > 0) {
		if (p_c < 1.0) {
			return 1.0 - Math::pow(1.0 - p_x, 1.0 / p_c);
		}
		return Math::pow(p_x, p_c);
	}
	if (p_c < 0) {
		// Ease in and out, symmetric about (0.5, 0.5).
		if (p_x < 0.5) {
			return Math::pow(p_x * 2.0, -p_c) * 0.5;
		}
		return (1.0 - Math::pow(1.0 - (p_x - 0.5) * 2.0, -p_c)) * 0.5 + 0.5;
	}
	return 0; // no ease (raw)
}

double Math::stepify(double p_value, double p_step) {
	if (p_step != 0) {
		p_value = Math::floor(p_value / p_step + 0.5) * p_step;
	}
	return p_value;
}

uint32_t Math::larger_prime(uint32_t p_val) {
	int idx = 0;
	while (true) {
		// clang-format off
		CHECK_COND_V(primes[idx]==0, 0);
		// clang-format on
		if (primes[idx] > p_val) {
			return primes[idx];
		}
		idx++;
	}
}

void Math::seed(uint32_t p_seed) {
	default_seed = p_seed;
}

uint32_t Math::rand_from_seed(uint32_t *p_seed) {
	uint32_t s = *p_seed;
	if (s == 0) {
		*p_seed = 719435623;
		return 719435623;
	}
	uint32_t q = s / 127773;
	uint32_t r = s - q * 127773;
	// Wrap-around on purpose: the state keeps the raw word.
	uint32_t n = 16807u * r - 2836u * q;
	*p_seed = n;
	return n & RANDOM_MAX;
}

uint32_t Math::rand() {
	return rand_from_seed(&default_seed);
}

double Math::random(double p_from, double p_to) {
	return p_from + (p_to - p_from) * RANDOM_MAX_INV * rand();
}

void Math::randomize() {
	OS::Time time = OS::get_singleton()->get_time(false);
	uint32_t ticks = uint32_t(OS::get_singleton()->get_ticks_usec());
	uint32_t state = default_seed;
	uint32_t k = rand_from_seed(&state);
	default_seed = uint32_t(time.hour + 1) * uint32_t(time.minute + 1) * uint32_t(time.second + 1) * ticks * k;
}
