// Where the GUI tests' panel descriptor lives: beside the test data the test
// runner names (NUX_TEST_DATA, <source>/tests/data), else found from this
// file's path, which compilers may give relative to the build folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string testPanelPath()
{
    if (const char* data = std::getenv("NUX_TEST_DATA"); data != nullptr && *data != '\0')
        return (std::filesystem::path(data).parent_path().parent_path() / "resources/gui/testPanel.nui").string();
    return (std::filesystem::path(__FILE__).parent_path() / "../../../resources/gui/testPanel.nui").string();
}
