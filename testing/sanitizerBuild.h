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

// Tests that time a wait (a reply bound, a prompt shutdown) widen their
// bounds by this factor there, and stretch the pauses that must fall outside
// them alike: the instrumented code, on a loaded machine, takes several
// times as long between two clock readings.
inline constexpr int sanitizerTimeScale = sanitizerBuild ? 5 : 1;

} // namespace NUX::fixtures
