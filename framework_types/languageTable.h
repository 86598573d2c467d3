// The language tables behind every user message and caption. Each shipped
// language is one embedded text resource "<name>.lang" (resources/lang,
// format in resources/lang/README.md); its position in shippedLanguages()
// is its language index, the settings' "Language" value.
#pragma once

#include "platform/os/osTypes.h"

#include <string>
#include <vector>

class applicationInterface;

namespace languageTable {

// Resource names of the shipped languages, in language-index order.
const std::vector<std::string>& shippedLanguages();

// Reads a table text: one entry per line, "<number><blank><text>", '#'
// starting a comment line, "\n" in a text a line break. Entry i of `table`
// is text number i (gaps stay empty). A line that is not of this form, or a
// number given twice, fails the whole table: `table` is left unchanged and
// `error` names the line.
bool parse(const std::string& text, std::vector<NUX::wstring>& table, std::string& error);

// The table of shipped language `index`; false (table unchanged, one
// diagnostic line) when it is missing or malformed.
bool load(std::size_t index, std::vector<NUX::wstring>& table);

// Fills app.languageTables with every shipped language (a language that
// fails to load stays an empty table, so indices keep their meaning).
// False when any failed.
bool loadInto(applicationInterface& app);

// Text number 0 of every table is the language's own name.
inline constexpr std::size_t languageNameText = 0;

} // namespace languageTable
