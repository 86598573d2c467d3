/*
 * Cuts a command line into arguments, character by character, and raises the debug flag when the
 * first one is DEBUG; the text form hands its pieces to the list form.
 */
#include "app/commandLine.h"

#include "app/applicationSettings.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osText.h"

std::vector<std::string> splitCommandLine(std::string_view text)
{
    std::vector<std::string> arguments;
    bool inQuotes = false;
    bool atStart = true;
    for (const char c : text) {
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                arguments.back().push_back(c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            atStart = true;
            continue;
        }
        // An argument is opened by its first character, even a quote, so back() below is valid and
        // "" gives an empty argument. The input a"b c"d yields the single argument ab cd.
        if (atStart) {
            arguments.emplace_back();
            atStart = false;
        }
        if (c == '"')
            inQuotes = true;
        else
            arguments.back().push_back(c);
    }
    return arguments;
}

void parseCommandLine(const std::vector<std::string>& arguments, applicationInterface& app)
{
    if (arguments.empty())
        return;
    NUX::wstring first = NUX::OS::fromUtf8(arguments.front());
    // Upper-cases ASCII letters only, which is enough for the comparison.
    for (char16_t& c : first)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    if (first != u"DEBUG")
        return;
    // The cast gives null for settings of another type or none at all, and the flag is then left
    // alone.
    if (auto* settings = dynamic_cast<applicationSettings*>(app.settings))
        settings->debug = true;
}

void parseCommandLine(std::string_view text, applicationInterface& app)
{
    parseCommandLine(splitCommandLine(text), app);
}
