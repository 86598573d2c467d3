// Message-box style bits the framework's questions use beyond the engine's
// MB set, with the values of the Windows build.
#pragma once

namespace frameworkDialogs {
// The second button (No of a Yes/No question) is the default answer.
inline constexpr int defaultButton1 = 0x000;
inline constexpr int defaultButton2 = 0x100;
} // namespace frameworkDialogs
