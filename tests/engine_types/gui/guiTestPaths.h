// Where the GUI tests find the descriptors of resources/gui: beside the
// source when the test was compiled with an absolute __FILE__, else from the
// test data folder CTest names in NUX_TEST_DATA (a compiler cache may make
// __FILE__ relative to a folder the test does not run in).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string guiResourcePath(const std::string& name)
{
    const std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path() / "../../../resources/gui" / name;
    std::error_code ec;
    if (std::filesystem::exists(beside, ec))
        return beside.string();
    if (const char* data = std::getenv("NUX_TEST_DATA"))
        return (std::filesystem::path(data) / "../../resources/gui" / name).lexically_normal().string();
    return beside.string();
}
