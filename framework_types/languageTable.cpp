/*
 * Turns embedded text resources into tables of user texts that are looked up by number. loadInto
 * runs load for each shipped language, load fetches the resource bytes and hands them to parse,
 * and parse builds the table in a local vector that replaces the caller's only after the last line
 * has passed.
 */
#include "framework_types/languageTable.h"

#include "framework_types/applicationInterface.h"
#include "platform/os/osResource.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <sstream>

namespace languageTable {

const std::vector<std::string>& shippedLanguages()
{
    // The position is the language index, so a new name belongs at the end; one put before
    // "german" would make a stored index 1 mean another language.
    static const std::vector<std::string> names = {"english", "german"};
    return names;
}

bool parse(const std::string& text, std::vector<NUX::wstring>& table, std::string& error)
{
    std::vector<NUX::wstring> out;
    std::vector<bool> seen;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // getline cuts at the line feed only, so with CRLF line ends the carriage return would
        // become part of the text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size() || line[i] == '#')
            continue;
        std::size_t number = 0;
        const std::size_t digits = i;
        // At most seven digits are taken, which bounds the table size and rules out overflow. In
        // "12345678 x" the 8 is left over, is no blank, and the test below rejects the line.
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - digits < 7)
            number = number * 10 + static_cast<std::size_t>(line[i++] - '0');
        if (i == digits || i == line.size() || (line[i] != ' ' && line[i] != '\t')) {
            error = "line " + std::to_string(lineNumber) + ": not \"<number> <text>\"";
            return false;
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::string value;
        for (; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                value += '\n';
                ++i;
            } else {
                value += line[i];
            }
        }
        if (value.empty()) {
            error = "line " + std::to_string(lineNumber) + ": text " + std::to_string(number) + " is empty";
            return false;
        }
        // Both vectors grow together so that seen[number] is always in range; a first entry 7
        // gives size 8, with 0 to 6 empty.
        if (number >= out.size())
            out.resize(number + 1), seen.resize(number + 1, false);
        if (seen[number]) {
            error = "line " + std::to_string(lineNumber) + ": text " + std::to_string(number) + " given twice";
            return false;
        }
        seen[number] = true;
        out[number] = NUX::OS::fromUtf8(value);
    }
    table = std::move(out);
    return true;
}

bool load(std::size_t index, std::vector<NUX::wstring>& table)
{
    if (index >= shippedLanguages().size()) {
        std::printf("languageTable::load no language %zu\n", index);
        return false;
    }
    const std::string& name = shippedLanguages()[index];
    const auto bytes = NUX::OS::findResource(name, "LANG");
    if (bytes.data() == nullptr) {
        std::printf("languageTable::load the table %s.lang is not embedded\n", name.c_str());
        return false;
    }
    std::string error;
    if (!parse(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), table, error)) {
        std::printf("languageTable::load %s.lang %s\n", name.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool loadInto(applicationInterface& app)
{
    bool ok = true;
    std::vector<std::vector<NUX::wstring>> tables(shippedLanguages().size());
    // load stands left of && so that it still runs after an earlier language has failed.
    for (std::size_t i = 0; i < tables.size(); ++i)
        ok = load(i, tables[i]) && ok;
    app.languageTables = std::move(tables);
    return ok;
}

} // namespace languageTable
