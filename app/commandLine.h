// Splitting and recognition of the program's command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class applicationInterface;

// Splits a command line into arguments: spaces, tabs, CR and LF separate
// arguments outside double quotes; quotes are removed and a quoted stretch
// joins the characters before and after it into one argument.
std::vector<std::string> splitCommandLine(std::string_view text);

// Examines the first argument only: "DEBUG" in any case sets the settings'
// debug flag. No other value has an effect; an empty line does nothing.
void parseCommandLine(std::string_view text, applicationInterface& app);
// The same over the program's argv (without the program name).
void parseCommandLine(const std::vector<std::string>& arguments, applicationInterface& app);
