// Shared inside the XML classes and the XML forms of the value types: the
// text conversions of the narrow overloads and number formatting.
#pragma once

#include "platform/os/osTypes.h"

#include <string>
#include <string_view>

namespace NUX::IO::XML::detail {

// Narrow (UTF-8) argument of a narrow overload -> the wide string passed on.
wstring widen(std::string_view text);
// Wide text -> UTF-8 at the parser and writer boundary.
std::string toUtf8(wstring_view text);
wstring fromUtf8(std::string_view text);

// Shortest text that reads back to exactly the same value.
wstring formatNumber(int value);
wstring formatNumber(unsigned int value);
wstring formatNumber(float value);
wstring formatNumber(double value);

// Whole-string parses (surrounding blanks allowed, a leading '+' accepted);
// false leaves value untouched.
bool parseNumber(wstring_view text, int& value);
bool parseNumber(wstring_view text, unsigned int& value);
bool parseNumber(wstring_view text, float& value);
bool parseNumber(wstring_view text, double& value);

} // namespace NUX::IO::XML::detail
