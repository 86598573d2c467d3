// UTF-8 <-> UTF-16 conversion at the OS boundary (paths, environment,
// messages handed to the system). Invalid sequences become U+FFFD.
#pragma once

#include "platform/os/osTypes.h"

#include <string>
#include <string_view>

namespace NUX::OS {

std::string toUtf8(wstring_view text);
wstring fromUtf8(std::string_view text);

} // namespace NUX::OS
