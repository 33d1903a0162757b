#pragma once

// Basic types and small helpers that every core file includes.
//
// Target: 64-bit Linux, C++17. `wchar_t` (the `String` element, `CharType`)
// is a 32-bit signed code point; `Error` codes are plain enumerators.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/error_list.h"

static_assert(sizeof(wchar_t) == 4, "the String element is a 32-bit code point");
static_assert(sizeof(int) == 4, "file formats use 32-bit int");

typedef wchar_t CharType;

#ifndef _FORCE_INLINE_
#define _FORCE_INLINE_ inline __attribute__((always_inline))
#endif

#ifndef _ALWAYS_INLINE_
#define _ALWAYS_INLINE_ inline __attribute__((always_inline))
#endif

// A function built a second time for a newer instruction set (m_target,
// as "avx" or "avx2"), the copy the processor can run taken when the
// program is loaded. Only by GCC for x86-64 Linux: clang does not emit
// the plain copy of a clone set under the function's own name, and under
// ThreadSanitizer the resolvers run before the sanitizer's run-time is set
// up, and their instrumented code then stops the process before main.
// Neither target has fused multiply-add, so a copy rounds every product
// and sum as the plain one does.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define _TARGET_CLONES_(m_target) __attribute__((target_clones(m_target, "default")))
#else
#define _TARGET_CLONES_(m_target)
#endif

#define _MKSTR(m_x) _MKSTR_IMPL(m_x)
#define _MKSTR_IMPL(m_x) #m_x

// Macros and not templates, so that a system header that defines the same
// names (sys/param.h does) does not collide with them.
#ifndef ABS
#define ABS(m_v) (((m_v) < 0) ? (-(m_v)) : (m_v))
#endif

#ifndef SGN
#define SGN(m_v) (((m_v) < 0) ? (-1.0) : (+1.0))
#endif

#ifndef MIN
#define MIN(m_a, m_b) (((m_a) < (m_b)) ? (m_a) : (m_b))
#endif

#ifndef MAX
#define MAX(m_a, m_b) (((m_a) > (m_b)) ? (m_a) : (m_b))
#endif

#ifndef CLAMP
#define CLAMP(m_a, m_min, m_max) (((m_a) < (m_min)) ? (m_min) : (((m_a) > (m_max)) ? m_max : m_a))
#endif

#ifndef SWAP
#define SWAP(m_x, m_y) __swap_tmpl((m_x), (m_y))
template <class T>
inline void __swap_tmpl(T &x, T &y) {
	T aux = x;
	x = y;
	y = aux;
}
#endif

#define HEX2CHR(m_hex) ((m_hex >= '0' && m_hex <= '9') ? (m_hex - '0') : ((m_hex >= 'A' && m_hex <= 'F') ? (10 + m_hex - 'A') : ((m_hex >= 'a' && m_hex <= 'f') ? (10 + m_hex - 'a') : 0)))

// Smallest power of two at or above x; 0 stays 0, values above 2^31 give 0.
static inline unsigned int next_power_of_2(unsigned int x) {
	if (x == 0) {
		return 0;
	}
	--x;
	x |= x >> 1;
	x |= x >> 2;
	x |= x >> 4;
	x |= x >> 8;
	x |= x >> 16;
	return ++x;
}

// Largest power of two at or below x; 0 stays 0.
static inline unsigned int previous_power_of_2(unsigned int x) {
	x |= x >> 1;
	x |= x >> 2;
	x |= x >> 4;
	x |= x >> 8;
	x |= x >> 16;
	return x - (x >> 1);
}

// Nearest power of two (ties go up).
static inline unsigned int closest_power_of_2(unsigned int x) {
	unsigned int nx = next_power_of_2(x);
	unsigned int px = previous_power_of_2(x);
	return (nx - x) > (x - px) ? px : nx;
}

// Number of bits needed to hold x (0 for 0): the shift of the power of two
// at or above x + 1.
static inline int get_shift_from_power_of_2(unsigned int p_pixel) {
	for (unsigned int i = 0; i < 32; i++) {
		if (p_pixel == (unsigned int)(1u << i)) {
			return i;
		}
	}
	return -1;
}

static inline int nearest_shift(unsigned int p_number) {
	for (int i = 30; i >= 0; i--) {
		if (p_number & (1u << i)) {
			return i + 1;
		}
	}
	return 0;
}

static inline uint16_t BSWAP16(uint16_t x) {
	return (uint16_t)((x >> 8) | (x << 8));
}

static inline uint32_t BSWAP32(uint32_t x) {
	return __builtin_bswap32(x);
}

static inline uint64_t BSWAP64(uint64_t x) {
	return __builtin_bswap64(x);
}


// An enum-typed parameter of a bound method takes any integer a script
// passes, and the method's own checks answer for a value that names no
// enumerator. That conversion is defined only for an enum with a fixed
// underlying type (one without holds just the smallest bit field that fits
// its enumerators), so binding a method with any other enum parameter fails
// to compile. Whether an enum has a fixed underlying type: only such an enum
// can be list-initialised from an integer, and it holds every value of that
// type.
template <class T, class = void>
struct VariantEnumIsFixed {
	static constexpr bool value = false;
};
template <class T>
struct VariantEnumIsFixed<T, decltype(void(T{ std::underlying_type_t<T>{} }))> {
	static constexpr bool value = true;
};

