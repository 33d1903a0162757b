#pragma once

// ORVANE_ASAN is defined in a build with AddressSanitizer (and so its leak
// checker), whichever compiler made it: GCC says so with a macro, clang
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ASAN 1
#endif
#endif

// ORVANE_TSAN likewise for a build with ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define ORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_TSAN 1
#endif
#endif
