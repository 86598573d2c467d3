// Whether this translation unit is built with a sanitizer (the asan, tsan
// and fuzz presets). Slow tests whose checks run many times slower there
// take a smaller share of their samples or kill points, checking the same
// properties, so that they stay inside the test time limit.
#pragma once

namespace NUX::fixtures {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitizerBuild = true;
#else
inline constexpr bool sanitizerBuild = false;
#endif
#else
inline constexpr bool sanitizerBuild = false;
#endif

} // namespace NUX::fixtures
