#pragma once
// Whether this build runs under AddressSanitizer or ThreadSanitizer: GCC says so by
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang by __has_feature.

namespace orlimar {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool UnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool UnderThreadSanitizer = true;
#else
inline constexpr bool UnderThreadSanitizer = false;
#endif
#else
inline constexpr bool UnderThreadSanitizer = false;
#endif

// Both map shadow memory the size of the address space, which an address-space limit forbids.
inline constexpr bool UnderShadowMemory = UnderAddressSanitizer || UnderThreadSanitizer;

// Under the address sanitizer each literal step (1,152 correctly rounded exponentials) costs a
// hundred times what it does in a Release build, so tests that compare with the literal step take
// this fraction of their work there; the Release pass takes all of it.
inline constexpr int SanitizedFraction = UnderAddressSanitizer ? 10 : 1;

}  // namespace orlimar
