#pragma once

// Whether this build runs under a sanitizer that brings an allocator of its own (freed memory
// kept aside, no large pages): GCC says so with __SANITIZE_*__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitizerAllocator = true;
#else
inline constexpr bool sanitizerAllocator = false;
#endif
#else
inline constexpr bool sanitizerAllocator = false;
#endif
