/*
 * Runs tables of command lines through the splitter and the parser, checking the resulting
 * arguments and the debug setting.
 */
#include "app/commandLine.h"

#include "app/application.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

TEST(splitCommandLine, splitsAsTheWindowsShellDoes)
{
    // Quotes group text without ending an argument, so ab"c d"ef becomes abc def; an empty pair
    // still yields one empty argument, where blank input yields none.
    const struct {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {"   \t\r\n", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"with spaces\" next", {"with spaces", "next"}},
        {"ab\"c d\"ef g", {"abc def", "g"}},
        {"\"\" x", {"", "x"}},
        {"\"unclosed quote", {"unclosed quote"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCommandLine(c.text), c.expected) << c.text;
}

TEST(parseCommandLine, onlyTheFirstArgumentDebugInAnyCaseSetsTheFlag)
{
    appTestFolder folder;
    const struct {
        const char* line;
        bool debug;
    } cases[] = {
        {"debug", true}, {"DeBuG other", true}, {"\"DEBUG\"", true},
        {"", false},     {"file DEBUG", false}, {"debugx", false},
    };
    for (const auto& c : cases) {
        // A new application for each row, so a debug flag set by one line cannot carry over into
        // the next.
        application app(u"kestrel", u"test", folder.path);
        parseCommandLine(std::string_view(c.line), app);
        EXPECT_EQ(app.getSettings()->debug, c.debug) << c.line;
    }
}
